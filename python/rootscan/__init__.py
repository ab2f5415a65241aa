"""Exact bracketed root finding with a status for every answer.

The solvers of the C++ library rootscan for Python callables, with the
library's bits: solve_bracketed, solve_newton, solve_from, find_roots and
find_all_roots for one problem, and find_root for arrays of problems, f
called once a round on the problems still open. Bad input is a status,
never a crash; an exception raised by f propagates as it is. The library
keeps no state between calls, and every result pickles.
"""

from dataclasses import dataclass

import numpy as np

from ._core import (
    RootReport,
    RootResult,
    Status,
    __version__,
    _solve_bracketed_batch,
    _solve_defaults,
    find_all_roots,
    find_roots,
    solve_bracketed,
    solve_from,
    solve_newton,
)

__all__ = [
    "FindRootResult",
    "RootReport",
    "RootResult",
    "Status",
    "__version__",
    "find_all_roots",
    "find_root",
    "find_roots",
    "solve_bracketed",
    "solve_from",
    "solve_newton",
]



@dataclass(frozen=True, eq=False)
class FindRootResult:
    """find_root's answer, each array of the broadcast shape of lo, hi and args:
    x the root (RootResult.root), lo and hi the final bracket, nfev the calls
    of f made for that problem, status its Status code (int8) and success
    True only for a root (converged, exact_zero or multiple_root)."""

    x: np.ndarray
    lo: np.ndarray
    hi: np.ndarray
    nfev: np.ndarray
    status: np.ndarray
    success: np.ndarray


def _broadcast_shape(lo, hi, args):
    try:
        return np.broadcast_shapes(lo.shape, hi.shape, *(a.shape for a in args))
    except ValueError:
        shapes = ", ".join(str(a.shape) for a in (lo, hi, *args))
        raise ValueError(f"lo, hi and each of args must broadcast to one shape; their shapes are {shapes}") from None


def _check_options(options):
    """The keyword options as the flat core takes them, tried on no problems:
    a wrong one is find_root's TypeError, not one naming the private core."""
    empty = np.empty(0)
    try:
        _solve_bracketed_batch(None, empty, empty, **options)
    except TypeError:
        given = ", ".join(f"{name}={value!r}" for name, value in options.items())
        raise TypeError(
            "find_root(): absolute and relative must be floats, max_evaluations and extra_steps integers "
            f"from 0 to 2**64 - 1; they are {given}"
        ) from None


def _end(value, name):
    """lo or hi as float64; a complex end is refused, as the scalar solves
    refuse one, rather than cast with its imaginary part dropped."""
    if np.iscomplexobj(value):
        raise TypeError(f"{name} must be real; it has a complex dtype")
    return np.asarray(np.ma.getdata(value), dtype=np.float64)


class _Gathered:
    """One of args as f sees it: its values at the open problems, a 1-D array
    as long as x. A value that is the same for every problem is not copied."""

    def __init__(self, arg, shape):
        broadcast = np.broadcast_to(arg, shape)
        self.constant = broadcast.size > 0 and all(stride == 0 for stride in broadcast.strides)
        self.values = arg.reshape(-1)[:1].reshape(()) if self.constant else broadcast.ravel()

    def at(self, problems, count):
        if self.constant:
            return np.broadcast_to(self.values, (count,))
        return self.values if problems is None else self.values[problems]


def find_root(
    f,
    lo,
    hi,
    *,
    args=(),
    absolute=_solve_defaults["absolute"],
    relative=_solve_defaults["relative"],
    max_evaluations=_solve_defaults["max_evaluations"],
    extra_steps=_solve_defaults["extra_steps"],
):
    """Solves every problem of the broadcast shape of lo, hi and each of args at
    once: element i is what solve_bracketed(lambda x: f(x, *args_i), lo_i, hi_i)
    gives for the same values of f, bit for bit.

    f is called as f(x, *gathered) once a round on the problems still open
    (up to 16384 of them at a time, in the problems' order, x not sorted):
    x a 1-D float array of their points, each of args as that many values,
    each problem's own; f returns a float array of x's shape.
    Another shape or a non-float array is a ValueError (a masked value is
    NaN); an exception raised by f propagates. Returns a FindRootResult; bad
    input (a non-finite or masked end or arg, same signs at the ends, NaN
    from f) is that problem's status; a complex lo or hi is a TypeError.
    """
    if not isinstance(args, (tuple, list)):
        raise TypeError(f"args must be a tuple or list of f's extra arguments, not {type(args).__name__}")
    options = dict(absolute=absolute, relative=relative, max_evaluations=max_evaluations, extra_steps=extra_steps)
    _check_options(options)
    masks = [np.ma.getmaskarray(a) for a in (lo, hi, *args) if np.ma.isMaskedArray(a)]
    lo = _end(lo, "lo")
    hi = _end(hi, "hi")
    args = tuple(np.asarray(a) for a in args)
    shape = _broadcast_shape(lo, hi, args)
    gathered = [_Gathered(a, shape) for a in args]
    lo = np.broadcast_to(lo, shape)
    if masks:
        # A masked element has no value: its problem is invalid_input (a NaN
        # end), never solved on the data under the mask.
        lo = np.where(np.logical_or.reduce([np.broadcast_to(m, shape) for m in masks]), np.nan, lo)

    def evaluate(problems, x):
        y = f(x, *(g.at(problems, x.shape[0]) for g in gathered))
        if isinstance(y, np.ma.MaskedArray) and y.dtype.kind == "f":
            # Where f masks its value it gives none: NaN, not the data under
            # the mask (which may be 0, an exact zero that is no root).
            y = y.filled(np.nan)
        return y

    flat = _solve_bracketed_batch(
        evaluate,
        lo.ravel(),
        np.broadcast_to(hi, shape).ravel(),
        **options,
    )
    return FindRootResult(*(a.reshape(shape) for a in flat))
