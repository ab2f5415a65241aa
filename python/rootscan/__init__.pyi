import enum
from typing import Any, Callable, List, Literal, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

class Status(enum.IntEnum):
    converged = 0
    exact_zero = 1
    budget_spent = 2
    no_sign_change = 3
    not_a_number = 4
    invalid_input = 5
    multiple_root = 6
    touches_zero = 7
    discontinuity = 8
    unresolved = 9

class RootResult:
    @property
    def root(self) -> float: ...
    @property
    def lo(self) -> float: ...
    @property
    def hi(self) -> float: ...
    @property
    def evaluations(self) -> int: ...
    @property
    def status(self) -> Status: ...
    @property
    def multiplicity(self) -> int: ...
    def __bool__(self) -> bool: ...

class RootReport:
    @property
    def roots(self) -> list[RootResult]: ...
    @property
    def status(self) -> Status: ...
    @property
    def evaluations(self) -> int: ...
    @property
    def unresolved(self) -> list[Tuple[float, float]]: ...
    def __bool__(self) -> bool: ...

class FindRootResult:
    x: npt.NDArray[np.float64]
    lo: npt.NDArray[np.float64]
    hi: npt.NDArray[np.float64]
    nfev: npt.NDArray[np.int64]
    status: npt.NDArray[np.int8]
    success: npt.NDArray[np.bool_]

def solve_bracketed(
    f: Callable[[float], float],
    lo: float,
    hi: float,
    *,
    absolute: float = ...,
    relative: float = ...,
    max_evaluations: int = ...,
    extra_steps: int = ...,
) -> RootResult: ...
def solve_newton(
    f: Callable[[float], Tuple[float, float]],
    lo: float,
    hi: float,
    guess: Optional[float] = None,
    *,
    absolute: float = ...,
    relative: float = ...,
    max_evaluations: int = ...,
    extra_steps: int = ...,
) -> RootResult: ...
def solve_from(
    f: Callable[[float], float],
    guess: float,
    *,
    absolute: float = ...,
    relative: float = ...,
    max_evaluations: int = ...,
    extra_steps: int = ...,
    step: float = ...,
    growth: float = ...,
    search_lo: float = ...,
    search_hi: float = ...,
    search_max_evaluations: int = ...,
    trend: Literal["unknown", "rising", "falling"] = ...,
) -> RootResult: ...
def find_all_roots(
    f: Callable[[float], float],
    lo: float,
    hi: float,
    *,
    absolute: float = ...,
    relative: float = ...,
    max_evaluations: int = ...,
    min_samples: int = ...,
    refine_max_evaluations: int = ...,
    extra_steps: int = ...,
) -> RootReport: ...
def find_roots(
    f: Callable[[float], float],
    lo: float,
    hi: float,
    cells: int,
    *,
    absolute: float = ...,
    relative: float = ...,
    max_evaluations: int = ...,
    refine_max_evaluations: int = ...,
    extra_steps: int = ...,
) -> RootReport: ...
def find_root(
    f: Callable[..., npt.NDArray[np.floating[Any]]],
    lo: npt.ArrayLike,
    hi: npt.ArrayLike,
    *,
    # A tuple or a list, as find_root checks: an array or a string would pass
    # as a Sequence and be taken apart element by element.
    args: Union[Tuple[npt.ArrayLike, ...], List[npt.ArrayLike]] = (),
    absolute: float = ...,
    relative: float = ...,
    max_evaluations: int = ...,
    extra_steps: int = ...,
) -> FindRootResult: ...
