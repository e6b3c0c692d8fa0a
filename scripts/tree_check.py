"""What the tests of the tree checks share: a small tree written out, the check run over it, and
what it reported, file by file."""
import pathlib
import subprocess
import sys
import tempfile


def run_over_tree(check: pathlib.Path, files: dict):
    """Writes each (path: text) of files into a fresh folder and runs check on that folder."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for path, text in files.items():
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_text(text)
        return subprocess.run([sys.executable, str(check), str(root)], capture_output=True, text=True)


def reports_by_file(output: str) -> dict:
    """The check's lines ("path:line: why") grouped by the file they name."""
    reported = {}
    for report in output.splitlines():
        reported.setdefault(report.split(":", 1)[0], []).append(report)
    return reported
