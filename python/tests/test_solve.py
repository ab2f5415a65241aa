"""The entry points for one problem: what they return, their statuses, the
options reaching the C++ solves, and f's errors."""

import ast
import math
import pickle
import re
from fractions import Fraction
from pathlib import Path

import pytest

import rootscan
from rootscan import Status

REPOSITORY = Path(__file__).resolve().parents[2]


class Counted:
    """f with its calls recorded, in order."""

    def __init__(self, f):
        self.f, self.points = f, []

    def __call__(self, x):
        self.points.append(x)
        return self.f(x)


def bisection_count(lo, hi, tol):
    """ceil(log2((hi - lo) / (2 tol))) exactly, 0 when the bracket is narrow enough."""
    ratio = (Fraction(hi) - Fraction(lo)) / (2 * Fraction(tol))
    n = 0
    while ratio > 1:
        ratio /= 2
        n += 1
    return n


def test_status_is_the_cpp_enumeration_by_name_and_value():
    # The header's root_status, in its order.
    names = ["converged", "exact_zero", "budget_spent", "no_sign_change", "not_a_number", "invalid_input",
             "multiple_root", "touches_zero", "discontinuity", "unresolved"]
    assert issubclass(Status, __import__("enum").IntEnum)
    assert [(s.name, s.value) for s in Status] == [(name, value) for value, name in enumerate(names)]
    assert Status.__module__ == "rootscan"


def test_stubs_ship_and_name_what_the_package_has():
    stub = Path(rootscan.__file__).with_name("__init__.pyi")
    assert Path(rootscan.__file__).with_name("py.typed").exists()
    tree = ast.parse(stub.read_text())
    declared = {node.name for node in tree.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    assert declared == set(rootscan.__all__) - {"__version__"}
    status = next(node for node in tree.body if isinstance(node, ast.ClassDef) and node.name == "Status")
    members = [(a.targets[0].id, a.value.value) for a in status.body if isinstance(a, ast.Assign)]
    assert members == [(s.name, s.value) for s in Status]
    for name in rootscan.__all__:
        if name != "__version__":
            assert getattr(rootscan, name).__doc__, name


def test_version_is_the_projects():
    cmake = (REPOSITORY / "CMakeLists.txt").read_text()
    assert rootscan.__version__ == re.search(r"project\(rootscan VERSION ([0-9.]+)", cmake).group(1)


@pytest.mark.parametrize(
    "lo, hi, root, absolute, relative, extra_steps",
    [
        (3.0, 0.0, 2.0 ** (1 / 3), 2e-12, 4 * 2.0**-52, 1),
        (3.0, 0.0, 2.0 ** (1 / 3), 0.25, 0.0, 0),
        (3.0, 0.0, 2.0 ** (1 / 3), 2.0**-20, 2.0**-30, 3),
        (3.0, 0.0, 2.0 ** (1 / 3), 1e-3, 0.0, 100),
        # Far from 0 each part alone decides: the other's value would give
        # another width.
        (1001.7, 1000.0, 1000.4, 0.5, 0.0, 1),
        (1001.7, 1000.0, 1000.4, 0.0, 2.0**-12, 1),
    ],
    ids=["defaults", "power_of_two_absolute", "both_parts", "extra_steps_past_the_cap", "absolute_far_out",
         "relative_far_out"],
)
def test_solve_bracketed_keeps_the_promise_for_the_options_given(lo, hi, root, absolute, relative, extra_steps):
    f = Counted(lambda x: x * x * x - root * root * root)
    r = rootscan.solve_bracketed(f, lo, hi, absolute=absolute, relative=relative, extra_steps=extra_steps)
    assert r.status == Status.converged and r
    assert r.evaluations == len(f.points)
    assert f.points[:2] == [min(lo, hi), max(lo, hi)]  # the lower end first, whatever the order given
    assert f(r.lo) < 0 < f(r.hi) and r.lo < r.root < r.hi
    least = min(abs(r.lo), abs(r.hi))
    assert Fraction(r.hi) - Fraction(r.lo) <= 2 * (Fraction(absolute) + Fraction(relative) * Fraction(least))
    start_least = 0.0 if min(lo, hi) <= 0.0 <= max(lo, hi) else min(abs(lo), abs(hi))
    n = bisection_count(min(lo, hi), max(lo, hi), absolute + relative * start_least)
    assert r.evaluations <= n + 2 + min(extra_steps, n + 1)


def test_a_zero_tolerance_ends_at_adjacent_doubles():
    r = rootscan.solve_bracketed(lambda x: x * x - 2.0, 1.0, 2.0, absolute=0.0, relative=0.0)
    assert r.status == Status.converged and math.nextafter(r.lo, math.inf) == r.hi


@pytest.mark.parametrize(
    "f, lo, hi, options, status",
    [
        (lambda x: x * x + 1.0, -1.0, 1.0, {}, Status.no_sign_change),
        (lambda x: math.nan if x > 0.5 else x - 0.7, 0.0, 1.0, {}, Status.not_a_number),
        (lambda x: x - 0.25, 0.25, 1.0, {}, Status.exact_zero),
        (lambda x: x - 0.3, 0.0, 1.0, {"max_evaluations": 4}, Status.budget_spent),
        (lambda x: x, math.nan, 1.0, {}, Status.invalid_input),
        (lambda x: x, -math.inf, 1.0, {}, Status.invalid_input),
        (lambda x: x, -1.0, 1.0, {"absolute": -1e-9}, Status.invalid_input),
        (lambda x: x, -1.0, 1.0, {"relative": math.nan}, Status.invalid_input),
    ],
    ids=["same_signs", "nan_from_f", "zero_at_an_end", "budget", "nan_end", "infinite_end",
         "negative_tolerance", "nan_tolerance"],
)
def test_bad_data_is_a_status(f, lo, hi, options, status):
    r = rootscan.solve_bracketed(f, lo, hi, **options)
    assert r.status == status and isinstance(r.status, Status)
    assert bool(r) == (status == Status.exact_zero)
    if status == Status.invalid_input:
        assert r.evaluations == 0


def test_solve_newton_with_and_without_a_guess():
    f = Counted(lambda x: (x * x - 2.0, 2.0 * x))
    r = rootscan.solve_newton(f, 0.0, 2.0, 1.5)
    assert r.status == Status.converged and abs(r.root - math.sqrt(2.0)) <= 2e-12 + 4 * 2.0**-52 * 1.5
    assert f.points[0] == 1.5 and r.evaluations == len(f.points)
    assert rootscan.solve_newton(f, 0.0, 2.0).status == Status.converged
    assert rootscan.solve_newton(f, 0.0, 2.0, 3.0).status == Status.invalid_input


def test_solve_from_searches_then_refines():
    r = rootscan.solve_from(lambda x: math.exp(x) - 10.0, 0.0)
    assert r.status == Status.converged and abs(r.root - math.log(10.0)) < 1e-11
    fenced = rootscan.solve_from(lambda x: math.exp(x) - 10.0, 0.0, search_lo=-1.0, search_hi=1.0)
    assert fenced.status == Status.no_sign_change
    assert rootscan.solve_from(lambda x: x, 0.5, growth=1.0).status == Status.invalid_input


def test_solve_from_takes_the_trend_toward_the_root():
    def calls(trend):
        points = []
        r = rootscan.solve_from(lambda x: points.append(x) or x - 0.5, 1.0, trend=trend)
        assert r.status == Status.converged and r.lo <= 0.5 <= r.hi
        return points

    # Told f rises, the search from 1 goes down to the root first; unknown
    # and a wrong hint step up first and still find it.
    assert calls("rising")[1] < 1.0
    assert calls("unknown")[1] > 1.0 and calls("falling")[1] > 1.0
    with pytest.raises(ValueError, match="trend must be"):
        rootscan.solve_from(lambda x: x, 0.5, trend="up")


def test_find_all_roots_reports_roots_and_the_pieces_it_gave_up():
    report = rootscan.find_all_roots(math.sin, -10.0, 10.0)
    assert report.status == Status.converged and report and report.unresolved == []
    assert [round(r.root / math.pi) for r in report.roots] == [-3, -2, -1, 0, 1, 2, 3]
    double = rootscan.find_all_roots(lambda x: (x - 0.5) ** 2 * (x + 2.0), -3.0, 3.0)
    assert [(r.status, r.multiplicity) for r in double.roots] == [(Status.converged, 1), (Status.multiple_root, 2)]
    spent = rootscan.find_all_roots(lambda x: math.sin(1.0 / x), 1e-4, 1.0, max_evaluations=500)
    assert spent.status == Status.budget_spent and spent.evaluations <= 500
    assert spent.unresolved and all(isinstance(p, tuple) and len(p) == 2 for p in spent.unresolved)
    flat = [end for piece in spent.unresolved for end in piece]
    assert flat == sorted(flat) and 1e-4 <= flat[0] and flat[-1] <= 1.0
    assert rootscan.find_all_roots(math.sin, 1.0, 1.0).status == Status.invalid_input


def test_find_roots_on_a_grid():
    report = rootscan.find_roots(lambda x: 1.0 / x, -1.0, 1.6, 4)
    assert [r.status for r in report.roots] == [Status.discontinuity]
    assert rootscan.find_roots(math.sin, 0.5, 7.0, 10).roots[0].root == pytest.approx(math.pi, abs=1e-11)
    assert rootscan.find_roots(math.sin, 0.0, 1.0, 0).status == Status.invalid_input


def test_results_pickle_whole():
    result = rootscan.solve_bracketed(lambda x: x - 0.1, 0.0, 1.0)
    report = rootscan.find_all_roots(lambda x: math.sin(1.0 / x), 1e-4, 1.0, max_evaluations=500)
    fields = lambda r: (r.root, r.lo, r.hi, r.evaluations, r.status, r.multiplicity)
    again = pickle.loads(pickle.dumps(result))
    assert fields(again) == fields(result) and isinstance(again.status, Status)
    copy = pickle.loads(pickle.dumps(report))
    assert [fields(r) for r in copy.roots] == [fields(r) for r in report.roots]
    assert (copy.status, copy.evaluations, copy.unresolved) == (report.status, report.evaluations, report.unresolved)


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_results_pickle_at_every_protocol(protocol):
    # Protocols 0 and 1 once ended the process.
    result = rootscan.solve_bracketed(lambda x: x - 0.1, 0.0, 1.0)
    report = rootscan.find_all_roots(math.tan, 0.0, 4.0)
    fields = lambda r: (r.root, r.lo, r.hi, r.evaluations, r.status, r.multiplicity)
    assert fields(pickle.loads(pickle.dumps(result, protocol))) == fields(result)
    copy = pickle.loads(pickle.dumps(report, protocol))
    assert [fields(r) for r in copy.roots] == [fields(r) for r in report.roots]
    assert (copy.status, copy.evaluations, copy.unresolved) == (report.status, report.evaluations, report.unresolved)
    assert report.unresolved


def test_a_pickle_without_its_state_or_with_a_bad_one_is_never_garbage():
    # NEWOBJ with no BUILD once left storage that no constructor had set:
    # reading its roots crashed.
    blank = pickle.loads(b"\x80\x02crootscan._core\nRootReport\n)\x81.")
    assert (blank.roots, blank.status, blank.evaluations, blank.unresolved) == ([], Status.invalid_input, 0, [])
    bare = rootscan.RootResult.__new__(rootscan.RootResult)
    assert bare.status == Status.invalid_input and math.isnan(bare.root) and not bare
    # A pickle of 0.4.0 still loads.
    old = pickle.loads(b"\x80\x02crootscan._core\nRootResult\nq\x00)\x81q\x01(G?\xd33333VbG?\xd3333332"
                       b"G?\xd33333y\x93K\x05K\x00K\x01tq\x02b.")
    assert (old.root, old.evaluations, old.status) == (0.3000000000005, 5, Status.converged)
    for state in [(1.0,), (0.5, 0.0, 1.0, 3, 99, 1), (0.5, 0.0, 1.0, 3, -1, 1), ("a", 0.0, 1.0, 3, 0, 1)]:
        with pytest.raises(ValueError, match="pickled RootResult|Status code"):
            rootscan.RootResult.__new__(rootscan.RootResult).__setstate__(state)
    for state in [([], 0, 3), ([1], 0, 3, []), ([], 0, 3, [(1.0,)]), ([], 10, 3, [])]:
        with pytest.raises(ValueError, match="pickled RootReport|Status code"):
            rootscan.RootReport.__new__(rootscan.RootReport).__setstate__(state)
    with pytest.raises(TypeError):
        rootscan.RootResult.__new__(int)


class Refused(Exception):
    pass


def refuse(*_):
    raise Refused("f refuses x")


@pytest.mark.parametrize(
    "call",
    [
        lambda: rootscan.solve_bracketed(refuse, 0.0, 1.0),
        lambda: rootscan.solve_newton(refuse, 0.0, 1.0, 0.5),
        lambda: rootscan.solve_from(refuse, 0.0),
        lambda: rootscan.find_all_roots(refuse, 0.0, 1.0),
        lambda: rootscan.find_roots(refuse, 0.0, 1.0, 4),
        lambda: rootscan.find_root(refuse, [0.0, 0.0], 1.0),
    ],
    ids=["solve_bracketed", "solve_newton", "solve_from", "find_all_roots", "find_roots", "find_root"],
)
def test_an_exception_from_f_propagates_with_its_type_and_message(call):
    with pytest.raises(Refused, match="^f refuses x$"):
        call()


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: rootscan.solve_bracketed(lambda x: "1", 0.0, 1.0), TypeError, "f must return a float; it returned str"),
        (lambda: rootscan.solve_newton(lambda x: (x, 1.0, 0.0), 0.0, 1.0), ValueError, "a tuple of 3 items"),
        (lambda: rootscan.solve_newton(lambda x: x, -1.0, 1.0), ValueError, "it returned float"),
        (lambda: rootscan.solve_newton(lambda x: (x, None), -1.0, 1.0), TypeError, "a float slope"),
        (lambda: rootscan.solve_bracketed(lambda x: x, 0.0, 1.0, max_evaluations=-1), TypeError, "incompatible"),
        (lambda: rootscan.solve_bracketed(lambda x: x, "0", 1.0), TypeError, "incompatible"),
        (lambda: rootscan.solve_newton(lambda x: (x, 1.0), -1.0, 1.0, "0"), TypeError, "incompatible"),
    ],
    ids=["not_a_number", "three_items", "no_pair", "slope_none", "negative_budget", "end_not_a_number",
         "guess_not_a_number"],
)
def test_wrong_types_are_errors_that_say_what_was_expected(call, error, message):
    with pytest.raises(error, match=re.escape(message)):
        call()


def test_a_type_error_from_the_values_own_conversion_is_kept_as_the_cause():
    # It was cleared, and with it the returned object's reason.
    class Quantity:
        def __float__(self):
            raise TypeError("a length in metres is not a plain number")

    with pytest.raises(TypeError, match="f must return a float; it returned Quantity") as raised:
        rootscan.solve_bracketed(lambda x: Quantity(), 0.0, 1.0)
    assert str(raised.value.__cause__) == "a length in metres is not a plain number"


def test_numbers_that_are_not_floats_convert():
    import numpy as np

    assert rootscan.solve_bracketed(lambda x: np.float64(x - 0.3), 0, 1).status == Status.converged
    step = rootscan.solve_bracketed(lambda x: 1 if x > 0.3 else -1, 0, 1)  # ints from f: a jump, not a root
    assert step.status == Status.discontinuity and step.lo <= 0.3 <= step.hi


@pytest.mark.parametrize(
    "call",
    [
        lambda: rootscan.solve_bracketed(lambda x: x - 0.3, 0.0, 1.0),
        lambda: rootscan.solve_newton(lambda x: (x - 0.3, 1.0), 0.0, 1.0, 0.5),
        lambda: rootscan.find_all_roots(math.sin, -4.0, 4.0),
        lambda: rootscan.find_root(lambda x, c: x - c, 0.0, [1.0, 2.0, 3.0], args=([0.3, 0.6, 0.9],)),
        lambda: pytest.raises(Refused, rootscan.solve_bracketed, refuse, 0.0, 1.0),
        lambda: pytest.raises(Refused, rootscan.find_root, refuse, [0.0, 0.0], 1.0),
        lambda: pytest.raises(ValueError, rootscan.find_root, lambda x: x[:1], [0.0, 0.0], 1.0),
        lambda: pytest.raises(TypeError, rootscan.solve_bracketed, lambda x: [x], 0.0, 1.0),  # a new list each call
    ],
    ids=["solve_bracketed", "solve_newton", "find_all_roots", "find_root", "raising_f", "raising_f_arrays",
         "wrong_shape", "wrong_type"],
)
def test_calls_leave_nothing_behind(call):
    # Every float and array handed to f, or taken from it, is released,
    # on the error paths too: 2000 calls would keep hundreds of kilobytes.
    import gc
    import tracemalloc

    for _ in range(50):
        call()
    gc.collect()
    tracemalloc.start()
    before = tracemalloc.get_traced_memory()[0]
    for _ in range(2000):
        call()
    gc.collect()
    grown = tracemalloc.get_traced_memory()[0] - before
    tracemalloc.stop()
    assert grown < 20_000


def test_a_signal_stops_a_solve_of_a_builtin_f():
    # A builtin f runs no bytecode, where Python takes signals: Ctrl-C once
    # waited for the whole budget. lru_cache(maxsize=0) counts the calls in C.
    import functools
    import os
    import signal
    import subprocess

    class Interrupted(Exception):
        pass

    def interrupt(*_):
        raise Interrupted

    f = functools.lru_cache(maxsize=0)(math.sin)
    budget = 10**8  # seconds of work, the signal sent after 0.1 s
    previous = signal.signal(signal.SIGUSR1, interrupt)
    try:
        sender = subprocess.Popen(["sh", "-c", f"sleep 0.1; kill -USR1 {os.getpid()}"])
        with pytest.raises(Interrupted):
            rootscan.find_roots(f, 0.0, 1e6, budget, max_evaluations=budget)
            sender.wait()  # a solve that ended first: the signal is taken here
    finally:
        sender.wait()
        signal.signal(signal.SIGUSR1, previous)
    assert f.cache_info().misses < budget
