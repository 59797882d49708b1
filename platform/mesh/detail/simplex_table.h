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
//
// The lookup index is built on demand: a table filled in bulk (append) or
// copied from another has none until the first lookup, since most large
// meshes (grid images, copies handed to a model) are never searched by
// vertices. The first lookup builds it under a lock, so that concurrent
// readers of a constant mesh stay safe.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <absl/types/optional.h>
#include <absl/types/span.h>

#include "platform/basic/attribute_manager.h"
#include "platform/basic/common.h"
#include "platform/basic/huge_page_allocator.h"
#include "platform/mesh/detail/growth.h"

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
        ensure_index();
        const auto found = index_.find(sorted(vertices));
        if (found == index_.end())
            return absl::nullopt;
        return found->second;
    }

    // prefetch starts loading the index slot of these vertices, for a
    // lookup a little later (batches of insertions into large tables wait
    // on memory more than they compute).
    void prefetch(const Vertices& vertices) const {
        ensure_index();
        index_.prefetch(sorted(vertices));
    }

    // add_use returns the simplex with these vertices, created (and its
    // attributes grown) when absent, and counts one more use of it.
    // `created` tells whether it was created.
    index_t add_use(const Vertices& vertices, bool& created) {
        ensure_index();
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
    // append creates a simplex used `nb_uses` times without looking for it:
    // the caller guarantees that no stored simplex has these vertices. The
    // index is rebuilt at the next lookup.
    index_t append(const Vertices& vertices, index_t nb_uses) {
        vertices_.push_back(vertices);
        uses_.push_back(nb_uses);
        if (nb_uses == 0)
            ++nb_unused_;
        drop_index();
        return size() - 1;
    }
    // count_use counts one more use of an existing simplex.
    void count_use(index_t simplex) {
        if (uses_[simplex]++ == 0)
            --nb_unused_;
    }
    // resize_attributes gives every simplex its attribute values, after
    // appends.
    void resize_attributes() { attributes_.resize(size()); }
    // remove_use counts one use less; an unused simplex stays (and keeps its
    // index) until remove_unused.
    void remove_use(index_t simplex) {
        if (--uses_[simplex] == 0)
            ++nb_unused_;
    }

    // remove_unused deletes the simplices that no element uses and returns
    // old index -> new index (NO_ID for a deleted one); empty when nothing
    // was deleted. The last simplices move into the holes, the others keep
    // their index: only the deleted and the moved ones are looked up again,
    // so that a few deletions in a large table stay cheap.
    std::vector<index_t> remove_unused() {
        if (nb_unused_ == 0)
            return {};
        // Without an index there is nothing to keep up to date: the next
        // lookup builds it from the compacted table.
        const bool indexed = has_index_.load(std::memory_order_relaxed);
        const index_t nb = size();
        std::vector<index_t> old_to_new(nb);
        for (index_t s = 0; s < nb; ++s)
            old_to_new[s] = s;
        std::vector<std::pair<index_t, index_t>> moves;  // (from, to)
        // The index is brought up to date afterwards, in batches whose
        // lookups are started a little ahead (each is a cache miss in a
        // large table).
        std::vector<Vertices> dropped;
        auto drop = [&](index_t s) {
            if (indexed)
                dropped.push_back(sorted(vertices_[s]));
            old_to_new[s] = NO_ID;
        };
        index_t end = nb;
        for (index_t hole = 0; hole < end; ++hole) {
            if (uses_[hole] != 0)
                continue;
            drop(hole);
            while (end > hole + 1 && uses_[end - 1] == 0)
                drop(--end);
            if (end == hole + 1) {
                end = hole;
                break;
            }
            const index_t last = --end;
            vertices_[hole] = vertices_[last];
            uses_[hole] = uses_[last];
            old_to_new[last] = hole;
            moves.emplace_back(last, hole);
        }
        if (indexed) {
            constexpr std::size_t lookahead = 8;
            for (std::size_t i = 0; i < dropped.size(); ++i) {
                if (i + lookahead < dropped.size())
                    index_.prefetch(dropped[i + lookahead]);
                index_.erase(dropped[i]);
            }
            for (std::size_t i = 0; i < moves.size(); ++i) {
                if (i + lookahead < moves.size())
                    index_.prefetch(sorted(vertices_[moves[i + lookahead].second]));
                index_.find(sorted(vertices_[moves[i].second]))->second = moves[i].second;
            }
        }
        vertices_.resize(end);
        uses_.resize(end);
        if (!attributes_.attribute_names().empty()) {
            std::vector<index_t> new_to_old(end);
            for (index_t s = 0; s < end; ++s)
                new_to_old[s] = s;
            for (const auto& [from, to] : moves)
                new_to_old[to] = from;
            attributes_.permute_elements(new_to_old);
        } else {
            attributes_.resize(end);
        }
        nb_unused_ = 0;
        return old_to_new;
    }

    // remove_unused(references) is remove_unused with the simplex indices
    // held in `references` (one per element side) renumbered to match.
    template <typename Indices>
    void remove_unused(Indices& references) {
        const auto old_to_new = remove_unused();
        if (old_to_new.empty())
            return;
        for (auto& simplex : references)
            simplex = old_to_new[simplex];
    }

    // remap_vertices renumbers the vertices of every simplex; no simplex may
    // use a vertex mapped to NO_ID.
    void remap_vertices(absl::Span<const index_t> old_to_new) {
        for (auto& vertices : vertices_) {
            for (auto& vertex : vertices)
                vertex = old_to_new[vertex];
        }
        drop_index();
    }

    void reserve(std::size_t nb_simplices) {
        reserve_growing(vertices_, nb_simplices);
        reserve_growing(uses_, nb_simplices);
        if (has_index_.load(std::memory_order_acquire))
            index_.reserve(nb_simplices);
    }

    void copy_from(const SimplexTable& other) {
        vertices_ = other.vertices_;
        uses_ = other.uses_;
        drop_index();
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

    void ensure_index() const {
        if (has_index_.load(std::memory_order_acquire))
            return;
        const std::lock_guard<std::mutex> lock{index_mutex_};
        if (has_index_.load(std::memory_order_relaxed))
            return;
        index_.clear();
        index_.reserve(vertices_.size());
        for (index_t s = 0; s < size(); ++s)
            index_.emplace(sorted(vertices_[s]), s);
        has_index_.store(true, std::memory_order_release);
    }
    // drop_index frees the index; only a writer calls it.
    void drop_index() {
        if (!has_index_.load(std::memory_order_relaxed) && index_.empty())
            return;
        decltype(index_){}.swap(index_);
        has_index_.store(false, std::memory_order_release);
    }

    HugePageVector<Vertices> vertices_;
    HugePageVector<index_t> uses_;
    // index_ maps sorted vertices to simplex; valid only when has_index_.
    mutable HugePageHashMap<Vertices, index_t, Hash, Equal> index_;
    mutable std::atomic<bool> has_index_{true};
    mutable std::mutex index_mutex_;
    index_t nb_unused_{0};
    // Attributes are data carried by the simplices, written through const
    // meshes (see attribute_manager.h).
    mutable AttributeManager attributes_;
};

}  // namespace detail
}  // namespace lithra
