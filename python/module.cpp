// rootscan._core: the result layer of <rootscan/solve.hpp> for Python
// callables. The package rootscan (python/rootscan/__init__.py) re-exports
// these and adds find_root's broadcasting; the contracts are the C++ ones,
// stated again in each docstring.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <rootscan/batch.hpp>
#include <rootscan/solve.hpp>
#include <rootscan/version.hpp>

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using rootscan::root_report;
using rootscan::root_result;
using rootscan::root_status;
using rootscan::solve_options;

// The statuses by the names to_string gives, in the enumeration's order:
// to_string is the one list of them, and a value past the last one has no
// name of its own.
py::list status_members() {
    const std::string_view unnamed = rootscan::to_string(static_cast<root_status>(-1));
    py::list members;
    for (int value = 0; value < std::numeric_limits<std::int8_t>::max(); ++value) {
        const std::string_view name = rootscan::to_string(static_cast<root_status>(value));
        if (name == unnamed) {
            break;
        }
        members.append(py::make_tuple(py::str(name.data(), name.size()), value));
    }
    return members;
}

// What a scalar objective's Python callable returned, as a double; the
// reference is consumed. A number that is not a float (an int, a numpy
// scalar) converts as float() would.
double take_double(PyObject* y, const char* expected) {
    if (PyFloat_CheckExact(y)) {
        const double value = PyFloat_AS_DOUBLE(y);
        Py_DECREF(y);
        return value;
    }
    const double value = PyFloat_AsDouble(y);
    if (value == -1.0 && PyErr_Occurred() != nullptr) {
        if (PyErr_ExceptionMatches(PyExc_TypeError) != 0) {
            // Raised from the conversion's own TypeError, which may be the
            // returned object's __float__ saying why it is not a number.
            const std::string message =
                std::string("f must return ") + expected + "; it returned " + Py_TYPE(y)->tp_name;
            Py_DECREF(y);
            py::raise_from(PyExc_TypeError, message.c_str());
            throw py::error_already_set();
        }
        Py_DECREF(y);
        throw py::error_already_set();
    }
    Py_DECREF(y);
    return value;
}

// f(x) by the vectorcall protocol: no argument tuple is built for each call,
// which is most of what a call from C++ costs beyond f's own work. An
// exception raised by f leaves through the solver as error_already_set.
// Signals are taken first: a builtin f (math.sin) runs no bytecode, where
// Python would take them, so Ctrl-C waited for the whole solve.
PyObject* call_at(PyObject* f, double x) {
    if (PyErr_CheckSignals() != 0) {
        throw py::error_already_set();
    }
    PyObject* point = PyFloat_FromDouble(x);
    if (point == nullptr) {
        throw py::error_already_set();
    }
    PyObject* y = PyObject_Vectorcall(f, &point, 1, nullptr);
    Py_DECREF(point);
    if (y == nullptr) {
        throw py::error_already_set();
    }
    return y;
}

// A Python callable float -> float as an objective; it holds the callable
// only for the solve it is passed to.
struct python_objective {
    PyObject* f;
    double operator()(double x) const { return take_double(call_at(f, x), "a float"); }
};

// A Python callable float -> (value, slope).
struct python_differentiable {
    PyObject* f;
    rootscan::value_slope operator()(double x) const {
        const py::object pair = py::reinterpret_steal<py::object>(call_at(f, x));
        if (!PyTuple_Check(pair.ptr()) || PyTuple_GET_SIZE(pair.ptr()) != 2) {
            throw py::value_error(std::string("f must return a tuple (value, slope) of two floats; it returned ") +
                                  (PyTuple_Check(pair.ptr())
                                       ? "a tuple of " + std::to_string(PyTuple_GET_SIZE(pair.ptr())) + " items"
                                       : std::string(Py_TYPE(pair.ptr())->tp_name)));
        }
        PyObject* value = PyTuple_GET_ITEM(pair.ptr(), 0);
        PyObject* slope = PyTuple_GET_ITEM(pair.ptr(), 1);
        Py_INCREF(value);
        Py_INCREF(slope);
        const double v = take_double(value, "a float value");
        return {v, take_double(slope, "a float slope")};
    }
};

solve_options options_from(double absolute, double relative, std::uint64_t max_evaluations, std::uint64_t extra_steps) {
    return {.tol = {.absolute = absolute, .relative = relative},
            .max_evaluations = max_evaluations,
            .extra_steps = extra_steps};
}

std::string float_repr(double x) {
    return py::repr(py::float_(x));
}

// The keyword arguments every solve takes, with the C++ defaults.
struct solve_args {
    py::arg_v absolute{"absolute", solve_options{}.tol.absolute};
    py::arg_v relative{"relative", solve_options{}.tol.relative};
    py::arg_v max_evaluations{"max_evaluations", solve_options{}.max_evaluations};
    py::arg_v extra_steps{"extra_steps", solve_options{}.extra_steps};
};

// A report's unresolved pieces as Python sees them: (lo, hi) pairs.
py::list unresolved_pieces(const root_report& r) {
    py::list pieces;
    for (const rootscan::interval& piece : r.unresolved) {
        pieces.append(py::make_tuple(piece.lo, piece.hi));
    }
    return pieces;
}

// A search's trend by its name in the enumeration; any other is refused
// here, as a name the search could not read.
rootscan::trend trend_from(std::string_view name) {
    if (name == "unknown") {
        return rootscan::trend::unknown;
    }
    if (name == "rising") {
        return rootscan::trend::rising;
    }
    if (name == "falling") {
        return rootscan::trend::falling;
    }
    throw py::value_error("trend must be \"unknown\", \"rising\" or \"falling\"; it is \"" + std::string(name) + "\"");
}

// A status from a pickle, which may come from anywhere: a value with no
// name would make a record whose status no Python code can read.
root_status status_from_state(const py::handle& value) {
    const int code = value.cast<int>();
    if (code < 0 || code >= static_cast<int>(py::len(status_members()))) {
        throw py::value_error("a pickled result's status must be a Status code; it is " + std::to_string(code));
    }
    return static_cast<root_status>(code);
}

py::tuple state_of(const py::tuple& state, std::size_t size, const char* what) {
    if (state.size() != size) {
        throw py::value_error(std::string("a pickled ") + what + " is a tuple of " + std::to_string(size) +
                              " items; this one has " + std::to_string(state.size()));
    }
    return state;
}

py::tuple result_state(const root_result& r) {
    return py::make_tuple(r.root, r.lo, r.hi, r.evaluations, static_cast<int>(r.status), r.multiplicity);
}

root_result result_from_state(const py::tuple& state) try {
    const py::tuple t = state_of(state, 6, "RootResult");
    return root_result{.root = t[0].cast<double>(),
                       .lo = t[1].cast<double>(),
                       .hi = t[2].cast<double>(),
                       .evaluations = t[3].cast<std::uint64_t>(),
                       .status = status_from_state(t[4]),
                       .multiplicity = t[5].cast<std::uint32_t>()};
} catch (const py::cast_error&) {
    throw py::value_error("a pickled RootResult holds (root, lo, hi, evaluations, status, multiplicity)");
}

root_report report_from_state(const py::tuple& state) try {
    const py::tuple t = state_of(state, 4, "RootReport");
    root_report r{.roots = t[0].cast<std::vector<root_result>>(),
                  .status = status_from_state(t[1]),
                  .evaluations = t[2].cast<std::uint64_t>()};
    for (const py::handle piece : t[3].cast<py::list>()) {
        const auto ends = piece.cast<std::pair<double, double>>();
        r.unresolved.push_back({ends.first, ends.second});
    }
    return r;
} catch (const py::cast_error&) {
    throw py::value_error("a pickled RootReport holds (roots, status, evaluations, [(lo, hi), ...])");
}

// Every pickle protocol goes through __newobj__ and __setstate__: without
// this, protocols 0 and 1 would call the binding's base type on the
// instance, which ends the process.
py::tuple reduce_to_state(const py::object& self) {
    return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"), py::make_tuple(py::type::of(self)),
                          self.attr("__getstate__")());
}

// A whole record for T's own type (neither class can be subclassed, so no
// other type asks) that claims nothing: invalid_input, no evaluation.
template <class T>
py::object new_default(const py::object& type, const char* name, T blank) {
    if (!type.is(py::type::of<T>())) {
        throw py::type_error(std::string(name) + ".__new__(X): X must be " + name);
    }
    return py::cast(std::move(blank));
}

void bind_results(py::module_& m, const py::object& status_type) {
    py::class_<root_result> results(
        m, "RootResult", py::is_final(),
        "What one solve found: root, the final bracket [lo, hi], the evaluations of f it made, "
        "its status and, for multiple_root, the multiplicity. True only for a root "
        "(converged, exact_zero or multiple_root).");
    results
        .def_readonly("root", &root_result::root,
                      "The final bracket's midpoint, within absolute + relative * m of a sign change, or an exact "
                      "zero; for budget_spent the bracket's midpoint; NaN when no sign change is known.")
        .def_readonly("lo", &root_result::lo)
        .def_readonly("hi", &root_result::hi)
        .def_readonly("evaluations", &root_result::evaluations, "Calls of f made by this solve.")
        .def_property_readonly(
            "status", [status_type](const root_result& r) { return status_type(static_cast<int>(r.status)); },
            "A rootscan.Status.")
        .def_readonly("multiplicity", &root_result::multiplicity, "2, 3, ... for multiple_root; 1 otherwise.")
        .def("__bool__", [](const root_result& r) { return static_cast<bool>(r); })
        .def("__repr__",
             [](const root_result& r) {
                 return "RootResult(root=" + float_repr(r.root) + ", lo=" + float_repr(r.lo) +
                        ", hi=" + float_repr(r.hi) + ", evaluations=" + std::to_string(r.evaluations) +
                        ", status=Status." + std::string(rootscan::to_string(r.status)) +
                        ", multiplicity=" + std::to_string(r.multiplicity) + ")";
             })
        .def("__reduce__", &reduce_to_state)
        .def("__getstate__", &result_state);
    // Unpickling makes an instance, then sets its state: the instance is a
    // whole default record from the start, never storage waiting for a
    // constructor that a short pickle or a bare __new__ would leave unset.
    // Assigned, not def'd: pybind11 takes a method named __setstate__ for a
    // constructor of storage, which this instance no longer is.
    results.attr("__setstate__") = py::cpp_function(
        [](root_result& r, const py::tuple& state) { r = result_from_state(state); }, py::is_method(results));
    results.def_static("__new__", [](const py::object& type, const py::args&, const py::kwargs&) {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        return new_default(type, "RootResult", root_result{nan, nan, nan, 0, root_status::invalid_input});
    });

    py::class_<root_report> reports(
        m, "RootReport", py::is_final(),
        "Every root found in an interval: roots (RootResult, ascending, touches and "
        "discontinuities included and flagged), the status, every evaluation of f, and the "
        "pieces left unresolved as (lo, hi) pairs. True only when the whole interval resolved.");
    reports.def_readonly("roots", &root_report::roots)
        .def_property_readonly(
            "status", [status_type](const root_report& r) { return status_type(static_cast<int>(r.status)); },
            "converged: the whole interval resolved; unresolved: some piece was not (roots there may be "
            "missing); budget_spent; not_a_number; invalid_input.")
        .def_readonly("evaluations", &root_report::evaluations)
        .def_property_readonly(
            "unresolved", &unresolved_pieces,
            "The pieces not resolved, ascending and disjoint, as (lo, hi) pairs; empty when converged.")
        .def("__bool__", [](const root_report& r) { return static_cast<bool>(r); })
        .def("__repr__",
             [](const root_report& r) {
                 return "RootReport(" + std::to_string(r.roots.size()) + " roots, status=Status." +
                        std::string(rootscan::to_string(r.status)) + ", evaluations=" + std::to_string(r.evaluations) +
                        ", " + std::to_string(r.unresolved.size()) + " unresolved)";
             })
        .def("__reduce__", &reduce_to_state)
        .def("__getstate__", [](const root_report& r) {
            return py::make_tuple(r.roots, static_cast<int>(r.status), r.evaluations, unresolved_pieces(r));
        });
    reports.attr("__setstate__") = py::cpp_function(
        [](root_report& r, const py::tuple& state) { r = report_from_state(state); }, py::is_method(reports));
    reports.def_static("__new__", [](const py::object& type, const py::args&, const py::kwargs&) {
        return new_default(type, "RootReport", root_report{{}, root_status::invalid_input, 0});
    });
}

void bind_solves(py::module_& m) {
    const solve_args s;
    m.def(
        "solve_bracketed",
        [](const py::object& f, double lo, double hi, double absolute, double relative, std::uint64_t max_evaluations,
           std::uint64_t extra_steps) {
            return rootscan::solve_bracketed(python_objective{f.ptr()}, lo, hi,
                                             options_from(absolute, relative, max_evaluations, extra_steps));
        },
        "f"_a, "lo"_a, "hi"_a, py::kw_only(), s.absolute, s.relative, s.max_evaluations, s.extra_steps,
        R"(Refines the bracket [lo, hi] (either order) of f, a callable float -> float, until
hi - lo <= 2 (absolute + relative m) exactly, m the least |x| over the bracket, or the ends
are adjacent doubles: at most n + 2 + min(extra_steps, n + 1) calls of f, n bisection's count
(one more only where n exact halvings leave under 64 spacings of the doubles inside 2 tol).
Same signs at the ends, NaN from f, a non-finite end or a bad tolerance is the result's status,
never an exception; an exception raised by f propagates as it is.)");

    m.def(
        "solve_newton",
        // The guess as an optional float, so that a guess of another type is
        // refused with the signature, as every other argument is.
        [](const py::object& f, double lo, double hi, std::optional<double> guess, double absolute, double relative,
           std::uint64_t max_evaluations, std::uint64_t extra_steps) {
            const python_differentiable df{f.ptr()};
            const solve_options options = options_from(absolute, relative, max_evaluations, extra_steps);
            if (!guess) {
                return rootscan::solve_newton(df, lo, hi, options);
            }
            return rootscan::solve_newton(df, lo, hi, *guess, options);
        },
        "f"_a, "lo"_a, "hi"_a, "guess"_a = py::none(), py::kw_only(), s.absolute, s.relative, s.max_evaluations,
        s.extra_steps,
        R"(Newton steps guarded by the bracket [lo, hi], f a callable x -> (value, slope): the
statuses, tolerances and count of solve_bracketed. A guess in [lo, hi] starts the steps there
(one call more at most; a guess outside is invalid_input). A zero, infinite or NaN slope falls
back to the bracket's own steps; a NaN value is not_a_number.)");

    m.def(
        "solve_from",
        [](const py::object& f, double guess, double absolute, double relative, std::uint64_t max_evaluations,
           std::uint64_t extra_steps, double step, double growth, double search_lo, double search_hi,
           std::uint64_t search_max_evaluations, std::string_view trend) {
            const rootscan::search_options search{.step = step,
                                                  .growth = growth,
                                                  .lo = search_lo,
                                                  .hi = search_hi,
                                                  .max_evaluations = search_max_evaluations,
                                                  .trend = trend_from(trend)};
            return rootscan::solve_from(python_objective{f.ptr()}, guess,
                                        options_from(absolute, relative, max_evaluations, extra_steps), search);
        },
        "f"_a, "guess"_a, py::kw_only(), s.absolute, s.relative, s.max_evaluations, s.extra_steps,
        "step"_a = rootscan::search_options{}.step, "growth"_a = rootscan::search_options{}.growth,
        "search_lo"_a = rootscan::search_options{}.lo, "search_hi"_a = rootscan::search_options{}.hi,
        "search_max_evaluations"_a = rootscan::search_options{}.max_evaluations, "trend"_a = "unknown",
        R"(Searches outward from guess, both ways and never outside [search_lo, search_hi], for a
sign change of f (the first step `step`, 0 picking one from the guess's scale, each further
step at least `growth` times the last; at most search_max_evaluations calls), then refines it as
solve_bracketed would. trend "rising" or "falling" (f through its root) sends the search toward
the root's side first, alone while |f| falls there; a wrong one costs calls, never the root. evaluations count both; max_evaluations bounds both together. A search
that finds no change is its status (no_sign_change, budget_spent, invalid_input, ...).)");

    m.def(
        "find_all_roots",
        [](const py::object& f, double lo, double hi, double absolute, double relative, std::uint64_t max_evaluations,
           std::uint64_t min_samples, std::uint64_t refine_max_evaluations, std::uint64_t extra_steps) {
            const rootscan::all_roots_options options{
                .solve = options_from(absolute, relative, refine_max_evaluations, extra_steps),
                .max_evaluations = max_evaluations,
                .min_samples = min_samples};
            return rootscan::find_all_roots(python_objective{f.ptr()}, lo, hi, options);
        },
        "f"_a, "lo"_a, "hi"_a, py::kw_only(), s.absolute, s.relative,
        "max_evaluations"_a = rootscan::all_roots_options{}.max_evaluations,
        "min_samples"_a = rootscan::all_roots_options{}.min_samples,
        "refine_max_evaluations"_a = solve_options{}.max_evaluations, s.extra_steps,
        R"(Every root of f in [lo, hi] without a grid: for f analytic there, none missed and none
spurious, multiple roots included; poles and jumps are discontinuity. max_evaluations bounds the
whole search (a spent budget is budget_spent with the roots confirmed so far), refine_max_evaluations
each root's refinement; min_samples sets a least density of samples. Pieces given up are listed in
unresolved as (lo, hi) pairs. Bad input (a non-finite end, lo >= hi, a bad tolerance) is
invalid_input with no roots and no evaluation.)");

    m.def(
        "find_roots",
        [](const py::object& f, double lo, double hi, std::uint64_t cells, double absolute, double relative,
           std::uint64_t max_evaluations, std::uint64_t refine_max_evaluations, std::uint64_t extra_steps) {
            const rootscan::all_roots_options options{
                .solve = options_from(absolute, relative, refine_max_evaluations, extra_steps),
                .max_evaluations = max_evaluations};
            return rootscan::find_roots(python_objective{f.ptr()}, lo, hi, cells, options);
        },
        "f"_a, "lo"_a, "hi"_a, "cells"_a, py::kw_only(), s.absolute, s.relative,
        "max_evaluations"_a = rootscan::all_roots_options{}.max_evaluations,
        "refine_max_evaluations"_a = solve_options{}.max_evaluations, s.extra_steps,
        R"(Every root that a grid of `cells` equal cells over [lo, hi] shows, ascending: f is
evaluated at the cells + 1 grid points, each cell whose ends change sign refined as
solve_bracketed would (refine_max_evaluations bounds each refinement, max_evaluations the whole
report: a report that runs out is budget_spent with the roots found). A grid cannot see two
roots in one cell nor a double root: find_all_roots can. Bad input (a non-finite end, lo >= hi,
no cells, a bad tolerance) is invalid_input with no roots and no evaluation.)");
}

// The shape of what f returned, as numpy writes it: (3,), (2, 3), ().
std::string shape_text(const py::array& a) {
    std::string text = "(";
    for (py::ssize_t axis = 0; axis < a.ndim(); ++axis) {
        text += std::to_string(a.shape(axis)) + (a.ndim() == 1 ? "," : axis + 1 < a.ndim() ? ", " : "");
    }
    return text + ")";
}

// y from what f returned for y.size() points: a float array of that one
// dimension, converted to double; anything else is a ValueError that says
// what was expected, before a value is copied.
void copy_values(const py::object& returned, std::span<double> y) {
    const std::string expected =
        "f(x, *args) must return a float array of x's shape (" + std::to_string(y.size()) + ",); it returned ";
    if (!py::isinstance<py::array>(returned)) {
        throw py::value_error(expected + "a " + std::string(py::str(returned.get_type().attr("__name__"))));
    }
    const auto values = returned.cast<py::array>();
    if (values.dtype().kind() != 'f') {
        throw py::value_error(expected + "an array of dtype " + std::string(py::str(values.dtype())));
    }
    if (values.ndim() != 1 || static_cast<std::size_t>(values.shape(0)) != y.size()) {
        throw py::value_error(expected + "an array of shape " + shape_text(values));
    }
    const auto doubles = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
    if (!doubles) {
        throw py::error_already_set();
    }
    std::copy_n(doubles.data(), y.size(), y.data());
}

// A new 1-D array of n values of T, value(i) each.
template <class T, class Value>
py::array_t<T> array_of(const std::vector<root_result>& results, Value value) {
    py::array_t<T> a(static_cast<py::ssize_t>(results.size()));
    T* out = a.mutable_data();
    for (std::size_t i = 0; i < results.size(); ++i) {
        out[i] = static_cast<T>(value(results[i]));
    }
    return a;
}

// find_root's flat core: lo and hi 1-D of one length; evaluate(problems, x)
// is called once a round with the open problems' indices (None while every
// problem is open, so that args need no gathering) and their points, both
// fresh arrays that f may keep. Returns x, lo, hi, nfev, status, success.
py::tuple solve_batch(const py::object& evaluate, const py::array_t<double, py::array::c_style>& lo,
                      const py::array_t<double, py::array::c_style>& hi, double absolute, double relative,
                      std::uint64_t max_evaluations, std::uint64_t extra_steps) {
    if (lo.ndim() != 1 || hi.ndim() != 1 || lo.size() != hi.size()) {
        throw py::value_error("lo and hi must be 1-D arrays of one length");
    }
    const auto n = static_cast<std::size_t>(lo.size());
    std::vector<root_result> results(n);
    auto f = [&](std::span<const std::size_t> problems, std::span<const double> x, std::span<double> y) {
        py::object indices = py::none();
        if (problems.size() != n) {
            py::array_t<std::int64_t> open(static_cast<py::ssize_t>(problems.size()));
            std::copy(problems.begin(), problems.end(), open.mutable_data());
            indices = std::move(open);
        }
        py::array_t<double> points(static_cast<py::ssize_t>(x.size()));
        std::copy(x.begin(), x.end(), points.mutable_data());
        copy_values(evaluate(indices, points), y);
    };
    if (n > 0) {
        // One thread: f is Python's, run under its lock. Lanes 16 times the
        // default: a call of a Python f costs tens of microseconds beyond
        // its points, while lanes past a few megabytes leave the cache (on
        // 10^5 implied volatilities, 1024 lanes took 1.27 times as long as
        // 16384, and 65536 lanes 1.2 to 1.4 times).
        const rootscan::batch_options options{
            .solve = options_from(absolute, relative, max_evaluations, extra_steps), .threads = 1, .lanes = 16384};
        rootscan::solve_bracketed_batch(f, std::span(lo.data(), n), std::span(hi.data(), n), results, options);
    }
    return py::make_tuple(
        array_of<double>(results, [](const root_result& r) { return r.root; }),
        array_of<double>(results, [](const root_result& r) { return r.lo; }),
        array_of<double>(results, [](const root_result& r) { return r.hi; }),
        array_of<std::int64_t>(results, [](const root_result& r) { return r.evaluations; }),
        array_of<std::int8_t>(results, [](const root_result& r) { return static_cast<std::int8_t>(r.status); }),
        array_of<bool>(results, [](const root_result& r) { return static_cast<bool>(r); }));
}

void bind_batch(py::module_& m) {
    const solve_args s;
    m.def("_solve_bracketed_batch", &solve_batch, "evaluate"_a, "lo"_a, "hi"_a, py::kw_only(), s.absolute, s.relative,
          s.max_evaluations, s.extra_steps, "find_root's flat core over 1-D lo and hi; use rootscan.find_root.");
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "rootscan's solvers for Python callables; import rootscan, not this module.";
    m.attr("__version__") = std::to_string(ROOTSCAN_VERSION_MAJOR) + "." + std::to_string(ROOTSCAN_VERSION_MINOR) +
                            "." + std::to_string(ROOTSCAN_VERSION_PATCH);

    const py::object status_type =
        py::module_::import("enum").attr("IntEnum")("Status", status_members(), "module"_a = "rootscan");
    status_type.attr("__doc__") =
        "What a solve found, by the C++ root_status's names and values: converged, exact_zero and "
        "multiple_root are roots; touches_zero and discontinuity are not.";
    m.attr("Status") = status_type;

    bind_results(m, status_type);
    bind_solves(m);
    bind_batch(m);

    // The keyword defaults of every solve, for find_root's signature.
    const solve_options defaults{};
    m.attr("_solve_defaults") =
        py::dict("absolute"_a = defaults.tol.absolute, "relative"_a = defaults.tol.relative,
                 "max_evaluations"_a = defaults.max_evaluations, "extra_steps"_a = defaults.extra_steps);
}
