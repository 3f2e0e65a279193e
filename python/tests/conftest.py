"""Shared fixtures of the fpk tests: the source tree, the programs, a scratch folder."""
import os
import pathlib
import subprocess

import pytest

SOURCE = pathlib.Path(os.environ.get("FPK_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
BIN = pathlib.Path(os.environ.get("FPK_BIN_DIR", SOURCE / "build" / "bin"))
EXAMPLES = SOURCE / "examples"


@pytest.fixture
def scratch(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


def run(program, *args, cwd=None):
    """Runs one of the suite's programs; returns (exit code, stdout)."""
    p = subprocess.run([str(BIN / program), *map(str, args)], cwd=cwd, capture_output=True, text=True,
                       env={**os.environ, "LD_PRELOAD": ""})
    return p.returncode, p.stdout
