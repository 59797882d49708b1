/*
 * Writes meshes and grids as VTK XML files whose arrays are inline base64 binary. Each save_vtk
 * overload collects cell vertex lists into CellLists or builds extents for grids. points_xml
 * flattens coordinates to three doubles per vertex, and attribute_arrays turns each supported
 * attribute into a DataArray. poly_data or an inline StrCat then assembles the piece, and write
 * wraps that body in the VTKFile element and puts it on disk. Every binary array goes through
 * encode, whose UInt32 byte-count prefix matches the header_type declared by write, so the two
 * must change together.
 */
#include "platform/mesh/vtk_file.h"

#include <fstream>

#include <absl/strings/match.h>
#include <absl/strings/str_cat.h>

#include "platform/basic/attribute_type_registry.h"
#include "platform/mesh/edged_curve.h"
#include "platform/mesh/grid.h"
#include "platform/mesh/point_set.h"
#include "platform/mesh/solid_mesh.h"
#include "platform/mesh/surface_mesh.h"

namespace lithra {
namespace {

// Standard padded base64: each group of 3 bytes becomes 4 characters, and a final group of 1 or 2
// bytes gets zero low bits and two or one '='. For example, 2 input bytes give 4 characters ending
// in '='. The reserve is the exact output length, (n + 2) / 3 * 4, so 28 bytes reserve 40.
std::string base64(absl::Span<const char> bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Each byte is cast to uint8_t before widening so that a negative char does not spread
        // sign bits into the higher positions of chunk.
        std::uint32_t chunk = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            chunk |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            chunk |= std::uint8_t(bytes[i + 2]);
        text.push_back(alphabet[(chunk >> 18) & 63]);
        text.push_back(alphabet[(chunk >> 12) & 63]);
        text.push_back(i + 1 < bytes.size() ? alphabet[(chunk >> 6) & 63] : '=');
        text.push_back(i + 2 < bytes.size() ? alphabet[chunk & 63] : '=');
    }
    return text;
}

// Binary inline data: a UInt32 byte count, then the bytes, base64 encoded
// together.
std::string encode(absl::Span<const char> bytes) {
    // The count covers the data bytes only, not the 4-byte prefix itself. For example, 3 doubles
    // give a prefix of 24, a 28-byte block and 40 base64 characters.
    const auto size = static_cast<std::uint32_t>(bytes.size());
    std::string block(reinterpret_cast<const char*>(&size), 4);
    block.append(bytes.data(), bytes.size());
    return base64(block);
}

// Encodes the vector's contiguous storage as values.size() * sizeof(T) raw bytes. An empty vector
// gives a block holding only the zero count.
template <typename T>
std::string encode_values(const std::vector<T>& values) {
    return encode(
        {reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T)});
}

// Builds one DataArray element around data that is already encoded. Readers split the flat array
// into tuples of nb_components, so the encoded values must be a multiple of it.
std::string data_array(absl::string_view type, absl::string_view name, int nb_components,
                       const std::string& encoded) {
    return absl::StrCat("<DataArray type=\"", type, "\" Name=\"", name,
                        "\" NumberOfComponents=\"", nb_components,
                        "\" format=\"binary\">\n", encoded, "\n</DataArray>\n");
}

// The VTK scalar type name written for an attribute and its number of components per value. The
// point types map to Float64 with 2 or 3 components.
struct VtkType {
    const char* vtk_name;
    int nb_components;
};

// Maps a registry type name to its VTK encoding by a linear search over ten entries. Any other
// name gives nullopt, and attribute_arrays then skips that attribute.
absl::optional<VtkType> vtk_type(absl::string_view type_name) {
    static const std::pair<const char*, VtkType> types[] = {
        {"int8", {"Int8", 1}},       {"uint8", {"UInt8", 1}},
        {"int32", {"Int32", 1}},     {"uint32", {"UInt32", 1}},
        {"int64", {"Int64", 1}},     {"uint64", {"UInt64", 1}},
        {"float32", {"Float32", 1}}, {"float64", {"Float64", 1}},
        {"point2d", {"Float64", 2}}, {"point3d", {"Float64", 3}}};
    for (const auto& entry : types) {
        if (type_name == entry.first)
            return entry.second;
    }
    return absl::nullopt;
}

// The data arrays of one attribute manager; 2D points are padded to 3D.
std::string attribute_arrays(const AttributeManager& manager) {
    std::string xml;
    // Arrays follow the order of attribute_names. An attribute with no registry name, with no VTK
    // mapping or with value_size 0 is left out instead of failing the export.
    for (const auto& name : manager.attribute_names()) {
        const auto attribute = manager.find_generic_attribute(name);
        const auto type_name = AttributeTypeRegistry::type_name(attribute->value_type());
        if (!type_name)
            continue;
        const auto type = vtk_type(*type_name);
        if (!type || attribute->value_size() == 0)
            continue;
        // Two-component values are rewritten as three doubles with z = 0, to match the 3D layout
        // of Points. raw_values is read 16 bytes at a time as a pair of doubles, and a trailing
        // partial pair is dropped. For example, 2 points give 6 doubles.
        if (type->nb_components == 2) {
            const auto raw = attribute->raw_values();
            std::vector<double> padded;
            padded.reserve(raw.size() / 16 * 3);
            for (std::size_t i = 0; i + 16 <= raw.size(); i += 16) {
                double xy[2];
                // memcpy copies the bytes out instead of reading them through a possibly
                // misaligned double pointer.
                std::memcpy(xy, raw.data() + i, 16);
                padded.insert(padded.end(), {xy[0], xy[1], 0.0});
            }
            xml += data_array("Float64", name, 3, encode_values(padded));
        } else {
            xml += data_array(type->vtk_name, name, type->nb_components,
                              encode(attribute->raw_values()));
        }
    }
    return xml;
}

// Writes coordinates as 3 Float64 per vertex, in vertex order, and axes at or above dimension get
// 0, so a 2D (x, y) becomes (x, y, 0). The position v in this array is the index that the
// connectivity arrays refer to.
template <typename Mesh>
std::string points_xml(const Mesh& mesh, index_t dimension) {
    std::vector<double> coordinates;
    coordinates.reserve(3 * std::size_t(mesh.nb_vertices()));
    for (index_t v = 0; v < mesh.nb_vertices(); ++v) {
        const auto& point = mesh.point(v);
        for (local_index_t axis = 0; axis < 3; ++axis) {
            coordinates.push_back(axis < dimension ? point.value(axis) : 0.0);
        }
    }
    return absl::StrCat("<Points>\n",
                        data_array("Float64", "Points", 3, encode_values(coordinates)),
                        "</Points>\n");
}

// Cells given by their vertex lists, as connectivity and offsets arrays.
struct CellLists {
    std::vector<std::int64_t> connectivity;
    // offsets[i] is the end of cell i in connectivity, a running total rather than a start. For
    // example, a triangle then a quad give 7 connectivity entries and offsets {3, 7}.
    std::vector<std::int64_t> offsets;
    // Each call appends one cell, so the number of cells is offsets.size(), which poly_data
    // reports as the count. The index_t values are widened to Int64 on insertion.
    void add(absl::Span<const index_t> vertices) {
        connectivity.insert(connectivity.end(), vertices.begin(), vertices.end());
        offsets.push_back(static_cast<std::int64_t>(connectivity.size()));
    }
    std::string xml() const {
        return absl::StrCat(
            data_array("Int64", "connectivity", 1, encode_values(connectivity)),
            data_array("Int64", "offsets", 1, encode_values(offsets)));
    }
};

// A name that already ends with the extension is kept as is; otherwise the extension is appended,
// so "out/field" becomes "out/field.vti". The match is case-sensitive, so "a.VTU" gets ".vtu"
// added.
std::string with_extension(absl::string_view filename, absl::string_view extension) {
    return absl::EndsWith(filename, extension) ? std::string(filename)
                                               : absl::StrCat(filename, extension);
}

// Truncates the file and writes it in one pass. The returned list holds only the one path that was
// written.
std::vector<std::string> write(const std::string& filename, absl::string_view type,
                               const std::string& body) {
    std::ofstream file(filename, std::ios::binary | std::ios::trunc);
    file << "<?xml version=\"1.0\"?>\n<VTKFile type=\"" << type
         << "\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt32\">\n"
         << body << "</VTKFile>\n";
    // Closing before the check makes the final flush count. A failed open or any failed write or
    // flush then surfaces as the exception.
    file.close();
    if (!file) {
        throw QuarzelException("[save_vtk] Cannot write \"", filename, "\".");
    }
    return {filename};
}

// A null cell list is omitted and reported as 0 cells, NumberOfStrips is always 0, and a null
// cell_data gives an empty CellData element. Sections come in the order PointData, CellData,
// Points, then Verts, Lines, Polys.
std::string poly_data(const std::string& points, index_t nb_points,
                      const CellLists* verts, const CellLists* lines,
                      const CellLists* polys, const AttributeManager& point_data,
                      const AttributeManager* cell_data) {
    auto count = [](const CellLists* cells) { return cells ? cells->offsets.size() : 0; };
    std::string xml = absl::StrCat(
        "<PolyData>\n<Piece NumberOfPoints=\"", nb_points, "\" NumberOfVerts=\"",
        count(verts), "\" NumberOfLines=\"", count(lines),
        "\" NumberOfStrips=\"0\" NumberOfPolys=\"", count(polys), "\">\n<PointData>\n",
        attribute_arrays(point_data), "</PointData>\n", "<CellData>\n",
        cell_data ? attribute_arrays(*cell_data) : "", "</CellData>\n", points);
    if (verts)
        absl::StrAppend(&xml, "<Verts>\n", verts->xml(), "</Verts>\n");
    if (lines)
        absl::StrAppend(&xml, "<Lines>\n", lines->xml(), "</Lines>\n");
    if (polys)
        absl::StrAppend(&xml, "<Polys>\n", polys->xml(), "</Polys>\n");
    absl::StrAppend(&xml, "</Piece>\n</PolyData>\n");
    return xml;
}

}  // namespace

// Makes each vertex its own one-vertex Verts cell, so the offsets run 1, 2, ..., n, and no cell
// data is written.
template <index_t dimension>
std::vector<std::string> save_vtk(const PointSet<dimension>& points,
                                  absl::string_view filename) {
    CellLists verts;
    for (index_t v = 0; v < points.nb_vertices(); ++v)
        verts.add({&v, 1});
    return write(with_extension(filename, ".vtp"), "PolyData",
                 poly_data(points_xml(points, dimension), points.nb_vertices(), &verts,
                           nullptr, nullptr, points.vertex_attribute_manager(), nullptr));
}

template <index_t dimension>
std::vector<std::string> save_vtk(const EdgedCurve<dimension>& curve,
                                  absl::string_view filename) {
    // Writes one Lines cell per edge, in edge order, so the edge attributes line up with the cells
    // as cell data.
    CellLists lines;
    for (index_t e = 0; e < curve.nb_edges(); ++e) {
        const auto vertices = curve.edge_vertices(e);
        lines.add(vertices);
    }
    return write(with_extension(filename, ".vtp"), "PolyData",
                 poly_data(points_xml(curve, dimension), curve.nb_vertices(), nullptr,
                           &lines, nullptr, curve.vertex_attribute_manager(),
                           &curve.edge_attribute_manager()));
}

template <index_t dimension>
std::vector<std::string> save_vtk(const SurfaceMesh<dimension>& surface,
                                  absl::string_view filename) {
    // Writes one Polys cell per polygon, with its vertex list of any length, matching the polygon
    // attributes written as cell data.
    CellLists polys;
    for (index_t p = 0; p < surface.nb_polygons(); ++p) {
        const auto vertices = surface.polygon_vertices(p);
        polys.add(vertices);
    }
    return write(with_extension(filename, ".vtp"), "PolyData",
                 poly_data(points_xml(surface, dimension), surface.nb_vertices(), nullptr,
                           nullptr, &polys, surface.vertex_attribute_manager(),
                           &surface.polygon_attribute_manager()));
}

// Writes every polyhedron with cell type 10 and its vertex list as given, with one types entry per
// cell. NumberOfCells is nb_polyhedra, which equals the offsets count.
std::vector<std::string> save_vtk(const SolidMesh<3>& solid, absl::string_view filename) {
    constexpr std::uint8_t VTK_TETRA = 10;
    CellLists cells;
    std::vector<std::uint8_t> types;
    for (index_t t = 0; t < solid.nb_polyhedra(); ++t) {
        const auto vertices = solid.polyhedron_vertices(t);
        cells.add(vertices);
        types.push_back(VTK_TETRA);
    }
    const std::string body = absl::StrCat(
        "<UnstructuredGrid>\n<Piece NumberOfPoints=\"", solid.nb_vertices(),
        "\" NumberOfCells=\"", solid.nb_polyhedra(), "\">\n<PointData>\n",
        attribute_arrays(solid.vertex_attribute_manager()), "</PointData>\n<CellData>\n",
        attribute_arrays(solid.polyhedron_attribute_manager()), "</CellData>\n",
        points_xml(solid, 3), "<Cells>\n", cells.xml(),
        data_array("UInt8", "types", 1, encode_values(types)), "</Cells>\n</Piece>\n",
        "</UnstructuredGrid>\n");
    return write(with_extension(filename, ".vtu"), "UnstructuredGrid", body);
}

template <index_t dimension>
std::vector<std::string> save_vtk(const Grid<dimension>& grid,
                                  absl::string_view filename) {
    // The extent gives a point-index range "0 n" per axis, where n is the cell count, so 4 x 3 x 2
    // cells give "0 4 0 3 0 2". A 2D grid gets a third axis "0 0" with origin 0 and spacing 1,
    // which is a single layer of points.
    std::string extent, origin, spacing;
    for (local_index_t axis = 0; axis < 3; ++axis) {
        const bool real_axis = axis < dimension;
        // The ternary on axis puts single spaces between the values and none before the first.
        absl::StrAppend(&extent, axis ? " " : "", "0 ",
                        real_axis ? grid.nb_cells_in_direction(axis) : 0);
        absl::StrAppend(&origin, axis ? " " : "",
                        real_axis ? grid.origin().value(axis) : 0.0);
        absl::StrAppend(&spacing, axis ? " " : "",
                        real_axis ? grid.cell_length_in_direction(axis) : 1.0);
    }
    // The piece extent equals the whole extent, so one piece covers the grid. ImageData needs no
    // Points or Cells, since the origin, spacing and extent define the geometry.
    const std::string body = absl::StrCat(
        "<ImageData WholeExtent=\"", extent, "\" Origin=\"", origin, "\" Spacing=\"",
        spacing, "\">\n<Piece Extent=\"", extent, "\">\n<PointData>\n",
        attribute_arrays(grid.grid_vertex_attribute_manager()),
        "</PointData>\n<CellData>\n", attribute_arrays(grid.cell_attribute_manager()),
        "</CellData>\n</Piece>\n", "</ImageData>\n");
    return write(with_extension(filename, ".vti"), "ImageData", body);
}

// Explicit instantiations for 2D and 3D; a call with any other dimension finds no definition at
// link time.
template std::vector<std::string> save_vtk(const PointSet<2>&, absl::string_view);
template std::vector<std::string> save_vtk(const PointSet<3>&, absl::string_view);
template std::vector<std::string> save_vtk(const EdgedCurve<2>&, absl::string_view);
template std::vector<std::string> save_vtk(const EdgedCurve<3>&, absl::string_view);
template std::vector<std::string> save_vtk(const SurfaceMesh<2>&, absl::string_view);
template std::vector<std::string> save_vtk(const SurfaceMesh<3>&, absl::string_view);
template std::vector<std::string> save_vtk(const Grid<2>&, absl::string_view);
template std::vector<std::string> save_vtk(const Grid<3>&, absl::string_view);

}  // namespace lithra
