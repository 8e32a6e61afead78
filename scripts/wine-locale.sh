# Sourced by every script that starts Wine (the tests, the demo, the
# benchmarks, the docs' screenshot), so that a run behaves the same whatever
# locale its caller has. Wine turns Windows file names, command lines and
# console text into Unix bytes and back through the locale's character set:
# without a UTF-8 one (no LANG at all, as Debian's container images, cron
# and `env -i` give; or LANG=C) a folder named 演示 cannot be made and a
# title "Café €" reaches the program as other characters. C.UTF-8 is part of
# every Debian libc, so nothing is installed for it. LC_ALL, because it
# outranks any LANG or LC_* the caller set; it holds for the Wine run only,
# the caller's own shell keeps its locale.
export LC_ALL=C.UTF-8
