import io

import numpy as np

import lithra
from conftest import FAULT


def test_long_calls_report_their_progress_to_the_callback(faulted_data):
    reports = []
    lithra.set_progress_callback(lambda task, fraction: reports.append((task, fraction)))
    try:
        points, horizons = faulted_data
        section = lithra.implicit_cross_section([[0, 0], [2000, 1000]], [FAULT], points,
                                                horizons, [200.0] * 3, edge_length=40)
        solving = list(reports)
        reports.clear()
        section.insert_stratigraphic_curve([[-50.0, -300.0], [2050.0, -300.0]])
    finally:
        lithra.set_progress_callback(lithra.ProgressBar())
    # The inserter reports mapping the curve's parts, then rebuilding.
    assert [report for report in reports if report[1] in (0, 1)] == [
        ("Mapping a stratigraphic curve into the section", 0),
        ("Mapping a stratigraphic curve into the section", 1),
        ("Rebuilding the section", 0),
        ("Rebuilding the section", 1),
    ]
    reports = solving
    # One run per solve (at least one per side of the fault): each starts at 0, ends
    # at 1 and never goes back.
    runs = []
    for task, fraction in reports:
        if task != "Solving the field":
            continue
        if fraction == 0:
            runs.append([])
        runs[-1].append(fraction)
    assert len(runs) >= 2
    for fractions in runs:
        assert fractions[-1] == 1 and fractions == sorted(fractions)


def test_a_failing_callback_is_dropped_and_the_work_completes(faulted_data):
    calls = []

    def broken(task, fraction):
        calls.append(task)
        raise ValueError("the bar's window was closed")

    lithra.set_progress_callback(broken)
    try:
        points, horizons = faulted_data
        section = lithra.implicit_cross_section([[0, 0], [2000, 1000]], [FAULT], points,
                                                horizons, [200.0] * 3, edge_length=100)
    finally:
        lithra.set_progress_callback(lithra.ProgressBar())
    assert len(calls) == 1
    assert not np.isnan(section.values(np.array([[500.0, 500.0]])))[0]


def test_progress_bar_draws_only_tasks_that_last():
    quiet, drawn = io.StringIO(), io.StringIO()
    for stream, delay in ((quiet, 60.0), (drawn, 0.0)):
        bar = lithra.ProgressBar(stream=stream, delay=delay, width=10)
        bar("Solving", 0.0)
        bar("Solving", 0.5)
        bar("Solving", 1.0)
    assert quiet.getvalue() == ""
    assert "[#####.....]  50 %" in drawn.getvalue()
    assert drawn.getvalue().endswith("[##########] 100 %\n")
