#include "platform/model/line.h"

#include "platform/mesh/edged_curve_builder.h"

#include "platform/model/detail/meshed_component.h"

namespace lithra {

template <index_t dimension>
struct Line<dimension>::Impl
    : detail::MeshedComponent<EdgedCurve<dimension>, EdgedCurveBuilder<dimension>> {
    using detail::MeshedComponent<EdgedCurve<dimension>,
                                  EdgedCurveBuilder<dimension>>::MeshedComponent;
};

template <index_t dimension>
Line<dimension>::Line(const uuid& id)
    : impl_(new Impl{id, EdgedCurve<dimension>::create()}) {}

template <index_t dimension>
Line<dimension>::~Line() = default;

template <index_t dimension>
const uuid& Line<dimension>::id() const {
    return impl_->id;
}

template <index_t dimension>
absl::string_view Line<dimension>::name() const {
    return impl_->name;
}

template <index_t dimension>
const EdgedCurve<dimension>& Line<dimension>::mesh() const {
    return *impl_->mesh;
}

template <index_t dimension>
void Line<dimension>::set_name(std::string name) {
    impl_->name = std::move(name);
}

template <index_t dimension>
void Line<dimension>::set_mesh(std::unique_ptr<EdgedCurve<dimension>> mesh) {
    impl_->set_mesh(std::move(mesh), "Line::set_mesh");
}

template <index_t dimension>
std::unique_ptr<Line<dimension>> Line<dimension>::clone() const {
    std::unique_ptr<Line> copy{new Line(impl_->id)};
    copy->impl_->name = impl_->name;
    copy->impl_->set_mesh(impl_->mesh->clone(), "Line::clone");
    return copy;
}

template class Line<2>;
template class Line<3>;

}  // namespace lithra
