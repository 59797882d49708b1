/*
 * Stores, for each background vertex and edge, the records of input-mesh vertices and edges it
 * carries, and for each vertex the edge records of edges ending at it. The readers check indices
 * and throw a QuarzelException naming the caller. The add methods skip records already present and
 * index the tables without a check, so resize_macro_info must size them first. Only MacroInfo<2>
 * is instantiated here.
 */
#include "platform/background/macro_info.h"

#include <algorithm>

#include "platform/basic/quarzel_exception.h"

namespace lithra {

namespace {

template <typename Records, typename Record>
void add_once(Records& records, const Record& record) {
    if (std::find(records.begin(), records.end(), record) == records.end()) {
        records.push_back(record);
    }
}

// Throws for an index at or past nb, e.g. "[MacroInfo::component_edges] The edge 7 does not exist
// in the background mesh, which has 5 edges."
void check(index_t index, size_t nb, const char* where, const char* what) {
    if (index >= nb) {
        throw QuarzelException("[", where, "] The ", what, " ", index,
                               " does not exist in the background mesh, which has ", nb,
                               " ", what, "s.");
    }
}

}  // namespace

template <index_t dimension>
const MacroVertexRecords& MacroInfo<dimension>::component_vertices(index_t vertex) const {
    check(vertex, vertex_records_.size(), "MacroInfo::component_vertices", "vertex");
    return vertex_records_[vertex];
}

template <index_t dimension>
const MacroEdgeRecords& MacroInfo<dimension>::component_edges(index_t edge) const {
    check(edge, edge_records_.size(), "MacroInfo::component_edges", "edge");
    return edge_records_[edge];
}

template <index_t dimension>
const MacroEdgeRecords& MacroInfo<dimension>::incident_component_edges(
    index_t vertex) const {
    check(vertex, incident_edge_records_.size(), "MacroInfo::incident_component_edges",
          "vertex");
    return incident_edge_records_[vertex];
}

template <index_t dimension>
void MacroInfo<dimension>::copy_macro_info(const MacroInfo& from) {
    // All three tables are replaced together, so they stay sized consistently.
    vertex_records_ = from.vertex_records_;
    edge_records_ = from.edge_records_;
    incident_edge_records_ = from.incident_edge_records_;
}

template <index_t dimension>
void MacroInfo<dimension>::resize_macro_info(index_t nb_vertices, index_t nb_edges) {
    // Resizing keeps the existing records of indices below the new size.
    vertex_records_.resize(nb_vertices);
    incident_edge_records_.resize(nb_vertices);
    edge_records_.resize(nb_edges);
}

template <index_t dimension>
void MacroInfo<dimension>::add_vertex_record(index_t vertex, const MeshVertex& record) {
    add_once(vertex_records_[vertex], record);
}

template <index_t dimension>
void MacroInfo<dimension>::add_edge_record(index_t edge,
                                           const std::array<index_t, 2>& ends,
                                           const MeshEdge& record) {
    // The edge record is also attached to both end vertices; if the two ends are equal, add_once
    // stores it only once.
    add_once(edge_records_[edge], record);
    add_once(incident_edge_records_[ends[0]], record);
    add_once(incident_edge_records_[ends[1]], record);
}

template class MacroInfo<2>;

}  // namespace lithra
