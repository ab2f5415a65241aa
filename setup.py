"""Builds the Python package rootscan: CMake builds the libraries and the
extension module with the flags every build of this project uses, so the
package gives the C++ library's bits."""

import re
import sys
from pathlib import Path

from skbuild import setup


def project_version():
    """The version in CMakeLists.txt's project(), the one place it is set."""
    text = Path(__file__).with_name("CMakeLists.txt").read_text()
    return re.search(r"project\(rootscan VERSION ([0-9.]+)", text).group(1)


setup(
    name="rootscan",
    version=project_version(),
    description="Exact bracketed root finding with a status for every answer",
    license="MIT",
    packages=["rootscan"],
    package_dir={"rootscan": "python/rootscan"},
    package_data={"rootscan": ["py.typed", "*.pyi"]},
    python_requires=">=3.9",
    install_requires=["numpy"],
    cmake_install_dir="python/rootscan",
    cmake_args=[
        # The interpreter this package is installed for, whatever python3
        # comes first on PATH (scikit-build passes it too; said here once
        # more so that no search can pick another).
        f"-DPYTHON_EXECUTABLE:FILEPATH={sys.executable}",
        "-DROOTSCAN_BUILD_PYTHON=ON",
        "-DROOTSCAN_BUILD_TESTS=OFF",
        "-DROOTSCAN_INSTALL=OFF",
    ],
)
