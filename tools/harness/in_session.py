"""Runs a command on an X server and a session bus of its own, ended when
the command ends, and exits with the command's status. The window tests run
each case this way, so that cases run side by side do not share a keyboard
focus or a pointer.

    /usr/bin/python3 tools/harness/in_session.py COMMAND [ARGUMENT...]
"""

import os
import subprocess
import sys
import tempfile

from kormo_harness import Session, SessionError, remove_tree


def main(command):
    if not command:
        sys.exit("usage: in_session.py COMMAND [ARGUMENT...]")
    workdir = tempfile.mkdtemp(prefix="kormo-session-")
    try:
        session = Session(workdir)
    except SessionError as e:
        remove_tree(workdir)
        sys.exit("in_session.py: %s" % e)
    try:
        env = dict(os.environ, **session.environment())
        env.pop("XAUTHORITY", None)
        env.pop("WAYLAND_DISPLAY", None)
        return subprocess.run(command, env=env).returncode
    finally:
        session.stop()
        remove_tree(workdir)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
