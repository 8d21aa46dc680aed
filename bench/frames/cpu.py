# Prints the CPU used over a span, in % of one core: by ROOT_PID alone, then by the process trees
# rooted at it and at every process whose command line holds MARKER (the browser's broker runs in a
# session of its own).
#   python3 cpu.py ROOT_PID MARKER SECONDS
import os, sys, time

def table():
    procs = {}
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            with open(f'/proc/{name}/stat') as f:
                stat = f.read()
            with open(f'/proc/{name}/cmdline', 'rb') as f:
                cmd = f.read().replace(b'\0', b' ').decode(errors='replace')
        except OSError:
            continue
        fields = stat[stat.rindex(')') + 2:].split()
        procs[int(name)] = (int(fields[1]), int(fields[11]) + int(fields[12]), cmd)
    return procs

def ticks(root, marker):
    procs = table()
    roots = {root} | {p for p, (_, _, cmd) in procs.items() if marker in cmd}
    total, changed = 0, True
    members = set(roots)
    while changed:
        changed = False
        for p, (ppid, _, _) in procs.items():
            if ppid in members and p not in members:
                members.add(p)
                changed = True
    return {p: procs[p][1] for p in members if p in procs}

root, marker, span = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
before = ticks(root, marker)
time.sleep(span)
after = ticks(root, marker)
scale = 100 / os.sysconf('SC_CLK_TCK') / span
own = after.get(root, 0) - before.get(root, 0)
used = sum(t - before.get(p, 0) for p, t in after.items())
print(f'{own * scale:.1f} {used * scale:.1f}')
