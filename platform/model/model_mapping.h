// model_mapping.h: correspondences between the components of two models,
// kept per kind of component.
//
//   ModelMapping<BijectiveMapping<uuid, uuid>> mapping;
//   mapping.mapping(Horizon<2>::component_type_static()).map(old_id, new_id);
//   const uuid& id = mapping.mapping(ComponentType{"Horizon"}).in2out(old_id);
//
// BijectiveMapping pairs each input with at most one output and back;
// GenericMapping pairs an input with any number of outputs (a curve split into
// several lines). Lookups of an absent key throw QuarzelException.
#pragma once

#include <vector>

#include <absl/container/flat_hash_map.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/basic/uuid.h"
#include "platform/model/component_type.h"

namespace lithra {

template <typename From, typename To>
class BijectiveMapping {
public:
    // map pairs in with out, first removing any earlier pair of either, so
    // that the mapping stays one to one.
    void map(const From& in, const To& out) {
        auto old_out = in2out_.find(in);
        if (old_out != in2out_.end())
            out2in_.erase(old_out->second);
        auto old_in = out2in_.find(out);
        if (old_in != out2in_.end())
            in2out_.erase(old_in->second);
        in2out_[in] = out;
        out2in_[out] = in;
    }
    bool has_mapping_input(const From& in) const { return in2out_.contains(in); }
    bool has_mapping_output(const To& out) const { return out2in_.contains(out); }
    const To& in2out(const From& in) const {
        auto found = in2out_.find(in);
        if (found == in2out_.end()) {
            throw QuarzelException(
                "[BijectiveMapping::in2out] This input has no mapping.");
        }
        return found->second;
    }
    const From& out2in(const To& out) const {
        auto found = out2in_.find(out);
        if (found == out2in_.end()) {
            throw QuarzelException(
                "[BijectiveMapping::out2in] This output has no mapping.");
        }
        return found->second;
    }
    std::size_t size() const { return in2out_.size(); }
    const absl::flat_hash_map<From, To>& in2out_map() const { return in2out_; }

private:
    absl::flat_hash_map<From, To> in2out_;
    absl::flat_hash_map<To, From> out2in_;
};

template <typename From, typename To>
class GenericMapping {
public:
    // map adds the pair once; repeating it changes nothing. Outputs of one
    // input keep the order in which they were mapped.
    void map(const From& in, const To& out) {
        auto& outs = in2out_[in];
        for (const auto& existing : outs) {
            if (existing == out)
                return;
        }
        outs.push_back(out);
        out2in_[out].push_back(in);
    }
    bool has_mapping_input(const From& in) const { return in2out_.contains(in); }
    bool has_mapping_output(const To& out) const { return out2in_.contains(out); }
    const std::vector<To>& in2out(const From& in) const {
        auto found = in2out_.find(in);
        if (found == in2out_.end()) {
            throw QuarzelException("[GenericMapping::in2out] This input has no mapping.");
        }
        return found->second;
    }
    const std::vector<From>& out2in(const To& out) const {
        auto found = out2in_.find(out);
        if (found == out2in_.end()) {
            throw QuarzelException(
                "[GenericMapping::out2in] This output has no mapping.");
        }
        return found->second;
    }
    std::size_t size() const { return in2out_.size(); }
    const absl::flat_hash_map<From, std::vector<To>>& in2out_map() const {
        return in2out_;
    }

private:
    absl::flat_hash_map<From, std::vector<To>> in2out_;
    absl::flat_hash_map<To, std::vector<From>> out2in_;
};

template <typename Mapping>
class ModelMapping {
public:
    bool has_mapping_type(const ComponentType& type) const {
        return mappings_.contains(type);
    }
    // mapping (non-const) returns the mapping of this kind, creating an empty
    // one when absent.
    Mapping& mapping(const ComponentType& type) { return mappings_[type]; }
    // mapping (const) throws QuarzelException when the kind has no mapping.
    const Mapping& mapping(const ComponentType& type) const {
        auto found = mappings_.find(type);
        if (found == mappings_.end()) {
            throw QuarzelException(
                "[ModelMapping::mapping] There is no mapping for "
                "components of type \"",
                type.get(), "\".");
        }
        return found->second;
    }
    void set_mapping(const ComponentType& type, Mapping mapping) {
        mappings_[type] = std::move(mapping);
    }

private:
    absl::flat_hash_map<ComponentType, Mapping> mappings_;
};

// ModelMappings: what the explicit modelers return, each input component
// to the components made of it.
using ModelMappings = ModelMapping<GenericMapping<uuid, uuid>>;

}  // namespace lithra
