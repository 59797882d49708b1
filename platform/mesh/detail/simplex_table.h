// simplex_table.h: the stored edges or facets of a mesh (simplices of N
// vertices), found from their vertices given in any order, with their
// attributes and the number of mesh elements that use each of them.
//
//   detail::SimplexTable<2> edges;
//   index_t e = edges.add_use({4, 9});        // created: vertices kept as given
//   edges.find({9, 4});                       // e, whatever the order
//   edges.remove_use(e);                      // e stays until remove_unused()
//
// The builders count one use per element side (a polygon edge, a polyhedron
// facet or edge) so that they know when a simplex disappears, and compact the
// table in one pass (remove_unused) instead of after every single removal.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <absl/types/optional.h>
#include <absl/types/span.h>

#include "platform/basic/attribute_manager.h"
#include "platform/basic/common.h"

namespace lithra {
namespace detail {

template <index_t nb_simplex_vertices>
class SimplexTable {
public:
    using Vertices = std::array<index_t, nb_simplex_vertices>;

    SimplexTable() = default;
    SimplexTable(const SimplexTable&) = delete;
    SimplexTable& operator=(const SimplexTable&) = delete;

    index_t size() const { return static_cast<index_t>(vertices_.size()); }
    // vertices in the order given when the simplex was created.
    const Vertices& vertices(index_t simplex) const { return vertices_[simplex]; }
    index_t nb_uses(index_t simplex) const { return uses_[simplex]; }
    bool has_unused() const { return nb_unused_ > 0; }

    absl::optional<index_t> find(const Vertices& vertices) const {
        const auto found = index_.find(sorted(vertices));
        if (found == index_.end())
            return absl::nullopt;
        return found->second;
    }

    // add_use returns the simplex with these vertices, created (and its
    // attributes grown) when absent, and counts one more use of it.
    // `created` tells whether it was created.
    index_t add_use(const Vertices& vertices, bool& created) {
        const auto inserted = index_.try_emplace(sorted(vertices), size());
        created = inserted.second;
        if (created) {
            vertices_.push_back(vertices);
            uses_.push_back(1);
            attributes_.resize(size());
            return size() - 1;
        }
        const index_t simplex = inserted.first->second;
        if (uses_[simplex]++ == 0)
            --nb_unused_;
        return simplex;
    }
    index_t add_use(const Vertices& vertices) {
        bool created;
        return add_use(vertices, created);
    }
    // remove_use counts one use less; an unused simplex stays (and keeps its
    // index) until remove_unused.
    void remove_use(index_t simplex) {
        if (--uses_[simplex] == 0)
            ++nb_unused_;
    }

    // remove_unused deletes the simplices that no element uses, keeping the
    // others in order, and returns old index -> new index (NO_ID for a
    // deleted one); empty when nothing was deleted.
    std::vector<index_t> remove_unused() {
        if (nb_unused_ == 0)
            return {};
        std::vector<bool> to_delete(vertices_.size());
        std::vector<index_t> old_to_new(vertices_.size(), NO_ID);
        index_t kept = 0;
        for (index_t s = 0; s < size(); ++s) {
            if (uses_[s] == 0) {
                to_delete[s] = true;
                continue;
            }
            old_to_new[s] = kept;
            vertices_[kept] = vertices_[s];
            uses_[kept] = uses_[s];
            ++kept;
        }
        vertices_.resize(kept);
        uses_.resize(kept);
        attributes_.delete_elements(to_delete);
        nb_unused_ = 0;
        rebuild_index();
        return old_to_new;
    }

    // remap_vertices renumbers the vertices of every simplex; no simplex may
    // use a vertex mapped to NO_ID.
    void remap_vertices(absl::Span<const index_t> old_to_new) {
        for (auto& vertices : vertices_) {
            for (auto& vertex : vertices)
                vertex = old_to_new[vertex];
        }
        rebuild_index();
    }

    void reserve(std::size_t nb_simplices) {
        vertices_.reserve(nb_simplices);
        uses_.reserve(nb_simplices);
        index_.reserve(nb_simplices);
    }

    void copy_from(const SimplexTable& other) {
        vertices_ = other.vertices_;
        uses_ = other.uses_;
        index_ = other.index_;
        nb_unused_ = other.nb_unused_;
        attributes_.copy(other.attributes_);
    }

    AttributeManager& attributes() const { return attributes_; }

private:
    static Vertices sorted(Vertices vertices) {
        const auto order = [&vertices](std::size_t i, std::size_t j) {
            if (vertices[j] < vertices[i])
                std::swap(vertices[i], vertices[j]);
        };
        if constexpr (nb_simplex_vertices == 2) {
            order(0, 1);
        } else if constexpr (nb_simplex_vertices == 3) {
            order(0, 1);
            order(1, 2);
            order(0, 1);
        } else {
            std::sort(vertices.begin(), vertices.end());
        }
        return vertices;
    }

    // Hash and equality on the sorted vertices, written out so that they
    // inline: tables of millions of simplices spend most of their building
    // time here.
    struct Hash {
        std::size_t operator()(const Vertices& vertices) const {
            const std::uint64_t first_two =
                (std::uint64_t{vertices[0]} << 32) | std::uint64_t{vertices[1]};
            if constexpr (nb_simplex_vertices == 2) {
                return absl::HashOf(first_two);
            } else if constexpr (nb_simplex_vertices == 3) {
                return absl::HashOf(first_two, vertices[2]);
            } else {
                return absl::HashOf(vertices);
            }
        }
    };
    struct Equal {
        bool operator()(const Vertices& a, const Vertices& b) const {
            for (std::size_t i = 0; i < nb_simplex_vertices; ++i) {
                if (a[i] != b[i])
                    return false;
            }
            return true;
        }
    };

    void rebuild_index() {
        index_.clear();
        index_.reserve(vertices_.size());
        for (index_t s = 0; s < size(); ++s)
            index_.emplace(sorted(vertices_[s]), s);
    }

    std::vector<Vertices> vertices_;
    std::vector<index_t> uses_;
    absl::flat_hash_map<Vertices, index_t, Hash, Equal> index_;
    index_t nb_unused_{0};
    // Attributes are data carried by the simplices, written through const
    // meshes (see attribute_manager.h).
    mutable AttributeManager attributes_;
};

}  // namespace detail
}  // namespace lithra
