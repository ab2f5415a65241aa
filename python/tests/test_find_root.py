"""find_root over arrays: element-wise the scalar solve's bits, f called once
a round on the open problems with args gathered to them, every shape that
broadcasts, and what f may return."""

import math
import pickle
import re

import numpy as np
import pytest

import rootscan
from rootscan import Status

TINY = 5e-324


def cubic(x, c):
    """c's cube root, with NaN below -2 and a jump at 10: every status from one f."""
    with np.errstate(invalid="ignore", over="ignore"):
        y = x * x * x - c
    y = np.where(x < -2.0, np.nan, y)
    return np.where(x > 10.0, 1.0 / (x - 10.5), y)


# (lo, hi, c): a mix of statuses, -0/+0 and subnormal ends, a wide bracket.
MIXED = [
    (0.0, 2.0, 2.0),
    (2.0, 0.0, 3.0),
    (-1.0, 1.0, 0.0),  # exact zero at the midpoint
    (0.0, 1.0, 0.0),  # exact zero at an end
    (1.0, 2.0, 100.0),  # no sign change
    (-3.0, 1.0, 0.5),  # NaN at the lower end
    (math.nan, 1.0, 0.5),
    (0.0, math.inf, 0.5),
    (-0.0, 0.0, 0.0),
    (-TINY, TINY, 0.0),
    (-1e-300, 2.0, 1e-310),
    (9.0, 11.0, 0.0),  # the jump: a sign change without a root
    (-1.5, 1e300, 1.0),
]


def scalar(lo, hi, c, **options):
    """What solve_bracketed gives for the same values of f, one point at a time."""
    f = lambda x: float(cubic(np.array([x]), np.array([c]))[0])
    return rootscan.solve_bracketed(f, lo, hi, **options)


def fields(result):
    return [(name, getattr(result, name)) for name in ("x", "lo", "hi", "nfev", "status", "success")]


def assert_elementwise_scalar(result, lo, hi, c, **options):
    lo, hi, c = np.broadcast_arrays(np.asarray(lo, float), np.asarray(hi, float), np.asarray(c, float))
    assert all(a.shape == lo.shape for _, a in fields(result))
    assert [a.dtype for _, a in fields(result)] == [np.float64] * 3 + [np.int64, np.int8, np.bool_]
    for i in np.ndindex(lo.shape):
        r = scalar(lo[i], hi[i], c[i], **options)
        got = (result.x[i], result.lo[i], result.hi[i])
        # Bit for bit: -0 is not +0, and NaN matches NaN.
        assert np.array([r.root, r.lo, r.hi]).tobytes() == np.array(got).tobytes(), i
        assert (result.nfev[i], result.status[i], result.success[i]) == (r.evaluations, r.status, bool(r)), i


@pytest.mark.parametrize(
    "options",
    [{}, {"absolute": 0.0, "relative": 0.0}, {"absolute": 2.0**-10, "relative": 2.0**-40, "extra_steps": 0},
     {"max_evaluations": 5}, {"absolute": -1.0}],
    ids=["defaults", "adjacent_ends", "power_of_two_tolerances", "budget", "bad_tolerance"],
)
def test_each_element_is_the_scalar_solve_bit_for_bit(options):
    lo, hi, c = (np.array(column) for column in zip(*MIXED))
    result = rootscan.find_root(cubic, lo, hi, args=(c,), **options)
    assert_elementwise_scalar(result, lo, hi, c, **options)
    if not options:
        assert {Status(s) for s in result.status} >= {Status.converged, Status.exact_zero, Status.no_sign_change,
                                                       Status.not_a_number, Status.invalid_input}


def test_f_is_called_once_a_round_on_the_open_problems_with_their_args():
    rounds = []

    def f(x, c, index):
        rounds.append(index.copy())
        assert x.shape == c.shape == index.shape and x.ndim == 1
        return x * x * x - c

    c = np.linspace(0.0, 50.0, 200)
    # Each problem's own index as an arg: what f is given for a point must
    # be that problem's.
    hi = np.linspace(1.0, 1e6, 200)
    result = rootscan.find_root(f, 0.0, hi, args=(c, np.arange(200)))
    assert np.all(result.success)
    assert len(rounds) == result.nfev.max()
    for k, index in enumerate(rounds):
        assert np.array_equal(index, np.flatnonzero(result.nfev > k))  # open, ascending, once each
    expected = [rootscan.solve_bracketed(lambda x: x * x * x - cc, 0.0, h).root for h, cc in zip(hi, c)]
    assert result.x.tobytes() == np.array(expected).tobytes()


@pytest.mark.parametrize(
    "lo, hi, c",
    [
        (0.0, 2.0, 2.0),
        (0.0, [[1.0], [2.0], [3.0]], [0.5, 1.0]),
        (np.zeros((2, 1, 3)), np.full((4, 1), 2.0), np.linspace(0.1, 3.0, 3)),
        (0.0, np.arange(1.0, 13.0).reshape(3, 4)[:, ::2], np.ones((3, 1))),  # a strided view
        (np.zeros((3, 4)).T, 2.0, np.asfortranarray(np.full((4, 3), 2.0))),  # column-major
        (np.zeros((0, 3)), 1.0, 0.5),
        (np.zeros(5), np.ones(5), np.float32(0.25)),
        ([-1, 0, 1], 2, [1, 2, 3]),  # integer ends convert
        (0.0, [[[2.0]]], [[[0.5]]]),
        (np.zeros((1,) * 31 + (3,)), 2.0, [0.5, 1.0, 8.0]),  # numpy's most axes
        (-1.0, np.full((2, 3), 2.0), np.broadcast_to(np.array([[0.5], [0.25]]), (2, 3))),  # a broadcast view
        (np.zeros(4), 2.0, [1, 2, 3, 4]),  # integer args stay integers for f
    ],
    ids=["scalars", "column_row", "three_dimensions", "strided", "column_major", "empty", "scalar_arg",
         "integers", "singleton_axes", "thirty_two_axes", "zero_strides", "integer_arg"],
)
def test_shapes_broadcast_and_come_back(lo, hi, c):
    calls = []

    def f(x, c):
        calls.append(x.shape)
        return cubic(x, c)

    result = rootscan.find_root(f, lo, hi, args=(c,))
    assert_elementwise_scalar(result, lo, hi, c)
    assert result.x.shape == np.broadcast_shapes(np.shape(lo), np.shape(hi), np.shape(c))
    assert (len(calls) == 0) == (result.x.size == 0)


def test_shapes_that_do_not_broadcast_name_themselves():
    with pytest.raises(ValueError, match=re.escape("their shapes are (2,), (3,), (2,)")):
        rootscan.find_root(cubic, [0.0, 0.0], [1.0, 2.0, 3.0], args=([1.0, 2.0],))
    # An array is not a tuple of args: its rows would be taken for args.
    with pytest.raises(TypeError, match="args must be a tuple or list"):
        rootscan.find_root(cubic, 0.0, 2.0, args=np.array([1.0, 2.0]))


def test_the_answers_are_arrays_of_their_own():
    lo, hi, c = np.zeros(3), np.full(3, 2.0), np.ones(3)
    result = rootscan.find_root(cubic, lo, hi, args=(c,))
    result.lo[:] = 7.0
    result.hi[:] = 7.0
    assert np.all(lo == 0.0) and np.all(hi == 2.0)
    arrays = [a for _, a in fields(result)]
    assert all(a.flags.c_contiguous and a.flags.writeable for a in arrays)
    assert not any(np.shares_memory(a, b) for i, a in enumerate(arrays) for b in arrays[i + 1:] + [lo, hi, c])


@pytest.mark.parametrize(
    "returned, message",
    [
        (lambda x: 1.0, "a float"),
        (lambda x: list(x - 0.5), "a list"),
        (lambda x: (x > 0.5).astype(np.int64), "an array of dtype int64"),
        (lambda x: x > 0.5, "an array of dtype bool"),
        (lambda x: (x - 0.5).astype(complex), "an array of dtype complex128"),
        (lambda x: (x - 0.5).astype(object), "an array of dtype object"),
        (lambda x: (x - 0.5)[:, None], "an array of shape (4, 1)"),
        (lambda x: (x - 0.5)[:-1], "an array of shape (3,)"),
        (lambda x: np.float64(x[0] - 0.5), "a float64"),
    ],
    ids=["python_float", "list", "integers", "bools", "complex", "objects", "column", "short", "numpy_scalar"],
)
def test_what_f_returns_must_be_a_float_array_of_xs_shape(returned, message):
    with pytest.raises(ValueError, match=r"must return a float array of x's shape \(4,\); it returned " + re.escape(message)):
        rootscan.find_root(returned, np.zeros(4), np.ones(4))


def test_a_wrong_length_in_a_later_round_is_caught():
    # The first round's length for ever: longer than the open problems once
    # some have finished, which must not be copied past them.
    first = []

    def f(x, c):
        first.append(len(x)) if not first else None
        return np.resize(x * x * x - c, first[0])

    c = np.concatenate([np.zeros(3), np.full(5, 2.0)])  # problems that finish in other rounds
    with pytest.raises(ValueError, match=re.escape("it returned an array of shape (8,)")):
        rootscan.find_root(f, -1.0, 2.0, args=(c,))
    assert rootscan.find_root(cubic, -1.0, 2.0, args=(c,)).success.all()  # and the next call is whole


def test_other_float_types_are_taken_as_doubles():
    result = rootscan.find_root(lambda x: (x - 0.25).astype(np.float32), np.zeros(3), np.ones(3))
    assert result.success.all() and np.all(np.abs(result.x - 0.25) < 1e-7)


def test_the_result_pickles_and_says_what_it_holds():
    result = rootscan.find_root(cubic, 0.0, [1.0, 2.0], args=(1.0,))
    again = pickle.loads(pickle.dumps(result))
    for (name, a), (_, b) in zip(fields(result), fields(again)):
        assert a.tobytes() == b.tobytes() and a.dtype == b.dtype, name


def test_a_masked_value_is_no_value():
    # np.ma.log masks log(0) with 0 under the mask: taken as data, x = 0 was
    # an exact zero, a root where f has no value. Masked, it is NaN.
    result = rootscan.find_root(lambda x: np.ma.log(x) + 1.0, [-1.0, -3.0, 0.1], 1.0)
    assert result.status.tolist() == [Status.not_a_number, Status.not_a_number, Status.converged]
    assert abs(result.x[2] - math.exp(-1.0)) < 1e-11
    # A masked end or arg is no problem at all: invalid_input, nothing evaluated.
    lo = np.ma.masked_array([0.0, 0.0, 0.0], mask=[False, True, False])
    c = np.ma.masked_array([[0.3], [0.4]], mask=[[True], [False]])
    result = rootscan.find_root(lambda x, c: x - c, lo, 1.0, args=(c,))
    assert result.status.tolist() == [[Status.invalid_input] * 3, [Status.converged, Status.invalid_input, Status.converged]]
    assert result.nfev.tolist() == [[0, 0, 0], [5, 0, 5]]


@pytest.mark.parametrize("lo, hi", [(1j, 2.0), (0.0, np.array([1.0 + 0j, 2.0]))], ids=["complex_lo", "complex_hi"])
def test_a_complex_end_is_refused_as_the_scalar_solve_refuses_it(lo, hi):
    # It was cast to float64, its imaginary part dropped with a warning.
    with pytest.raises(TypeError, match="must be real"):
        rootscan.find_root(lambda x: x - 0.5, lo, hi)
    with pytest.raises(TypeError):
        rootscan.solve_bracketed(lambda x: x - 0.5, 1j, 2.0)


@pytest.mark.parametrize(
    "options",
    [{"max_evaluations": -1}, {"max_evaluations": 2**64}, {"extra_steps": 1.5}, {"absolute": "tiny"},
     {"relative": np.array([1e-3, 1e-6])}],
    ids=["negative_budget", "budget_past_64_bits", "fractional_steps", "text_tolerance", "array_tolerance"],
)
def test_a_wrong_option_is_find_roots_own_type_error(options):
    # It named the private core and its arguments (evaluate, 1-D lo and hi).
    with pytest.raises(TypeError, match=r"^find_root\(\): .* they are .*" + re.escape(next(iter(options)))) as raised:
        rootscan.find_root(lambda x: x - 0.5, 0.0, 1.0, **options)
    assert "_solve_bracketed_batch" not in str(raised.value)
