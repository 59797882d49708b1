// solve_report.h: the figures of a solve as a Python dict.
#pragma once

#include <pybind11/pybind11.h>

#include "platform/numerics/detail/curvature_solver.h"

namespace lithra {
namespace python {

inline pybind11::dict report_dict(const detail::CurvatureSolveReport& report) {
    pybind11::dict result;
    result["iterations"] = report.nb_iterations;
    result["unknowns"] = report.nb_unknowns;
    result["relative_residual"] = report.relative_residual;
    result["converged"] = report.converged;
    result["data_misfit_rms"] = report.data_misfit_rms;
    result["ignored_data_points"] = report.nb_ignored_data_points;
    // The smoothing used; chosen from the data unless it was given, in which
    // case there was no trial and the score is NaN.
    result["smoothing"] = report.smoothing;
    result["smoothing_chosen"] = report.nb_smoothing_trials > 0;
    result["smoothing_score"] = report.smoothing_score;
    result["curvature_weight"] = report.curvature_weight;
    result["smoothing_trials"] = report.nb_smoothing_trials;
    // Every smoothing tried with its cross-validation score, in the order tried.
    pybind11::list trials;
    for (const auto& [smoothing, score] : report.smoothing_trials)
        trials.append(pybind11::make_tuple(smoothing, score));
    result["smoothing_scores"] = trials;
    result["smoothing_search_seconds"] = report.smoothing_search_seconds;
    result["setup_seconds"] = report.setup_seconds;
    result["iteration_seconds"] = report.iteration_seconds;
    return result;
}

}  // namespace python
}  // namespace lithra
