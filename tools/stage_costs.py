#!/usr/bin/env python3
"""Splits one function's instruction count by the steps inlined into it.

callgrind counts per instruction; the compiler inlines the envelope, filter
and oscillator steps into the lane renderer, so its own report puts nearly
everything on the renderer (or on the intrinsics' headers). Each counted
instruction's inline chain (addr2line -i, from a build with -g) names the
step it belongs to.

    cmake -S . -B /tmp/profile -G Ninja -DCMAKE_BUILD_TYPE=Release \\
          -DCMAKE_CXX_FLAGS=-g -DHALVORA_TESTS=ON -DHALVORA_BENCHMARKS=ON
    cmake --build /tmp/profile --target bench_core
    valgrind --tool=callgrind --dump-instr=yes \\
        --toggle-collect='*renderOneSecond*' --callgrind-out-file=lanes.out \\
        /tmp/profile/bench/bench_core --count=voices64 --simd=AVX2
    tools/stage_costs.py /tmp/profile/bench/bench_core lanes.out \\
        N_AVX2::Render --per 768000

The name matches the renderer and every loop shape's
(`RenderVector<...>`). --per divides the counts (768000: 16 four-lane
vectors x 48000 samples, so the figures are instructions per vector and
sample).

--stages=chains splits the shared chains after the voices instead (the
Strings, Brass and flanger functions, each given on its own), for example
per sample of the "Trident Mode" scene:

    tools/stage_costs.py --stages=chains /tmp/profile/bench/bench_core \
        trident.out ModDelay::processFlangerRun --per 48000
"""
import argparse
import collections
import re
import subprocess
import sys

# First match in the inline chain, innermost frame first.
STAGES = [
    ("vcfStep", "VCF: coefficients where the cutoff moved, ladder, saturator, dither"),
    ("biquadStep", "Strings tone filter"),
    ("envelopeStep", "envelopes"),
    ("envelopeSettled", "envelopes"),
    ("OscLanes", "oscillators: table reads, wrap, phase advance"),
    ("advance", "oscillators: table reads, wrap, phase advance"),
    ("footageSum", "oscillators: table reads, wrap, phase advance"),
    ("put", "section outputs"),
    ("load<", "state loaded and stored once per run"),
    ("store<", "state loaded and stored once per run"),
]
REST = "the sample loop itself: tests of the run's switches, footage sums, gains, masks"

# The shared chains: the delay lines, the equaliser, the filters and the
# Brass VCF.
CHAIN_STAGES = [
    ("vcfStep", "Brass VCF: ladder, saturator, dither"),
    ("ShelfEQ::step", "equaliser shelves"),
    ("biquadStep", "biquads: the delay lines' smoothing filters, the bowing filter"),
    ("envelopeStep", "envelopes"),
    ("envelopeSettled", "envelopes"),
    ("Cubic<", "resampling cubics"),
    ("cubic<", "resampling cubics"),
    ("push<", "resampling histories"),
    ("ChainRest::", "rest bookkeeping"),
    ("pairOf", "channels packed into pairs and back"),
    ("split<", "channels packed into pairs and back"),
    ("load<", "state loaded and stored once per run"),
    ("store<", "state loaded and stored once per run"),
]
CHAIN_REST = "the loops themselves: slot clock, line reads and writes, taps, gains, copies"


def position(token, last):
    if token == "*":
        return last
    if token[0] in "+-":
        return last + int(token, 0)
    return int(token, 0)


def instruction_costs(path, function):
    """Self cost per instruction address of the functions whose name holds
    `function`, from a callgrind file written with --dump-instr=yes."""
    costs = collections.Counter()
    names = {}
    current = ""
    last = [0, 0]
    after_call = False
    with open(path) as f:
        header = True
        for line in f:
            line = line.rstrip("\n")
            if header and line.startswith("positions:") and line.split()[1:] != ["instr", "line"]:
                sys.exit("stage_costs: the file needs --dump-instr=yes")
            if not line:
                continue
            match = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?", line)
            if match:
                header = False
                if match.group(3):
                    names[match.group(2)] = match.group(3)
                if match.group(1) == "fn":
                    current = names.get(match.group(2), "")
                continue
            if line.startswith("calls="):
                after_call = True  # the next line is the call's inclusive cost
                continue
            if line[0] not in "0123456789+-*":
                continue
            fields = line.split()
            if len(fields) < 3:
                continue
            last = [position(fields[0], last[0]), position(fields[1], last[1])]
            if after_call:
                after_call = False
                continue
            if function in current:
                costs[last[0]] += int(fields[2])
    return costs


def inline_chains(binary, addresses):
    out = subprocess.run(
        ["addr2line", "-a", "-i", "-f", "-C", "-e", binary] + ["0x%x" % a for a in addresses],
        capture_output=True, text=True, check=True).stdout.split("\n")
    chains = collections.defaultdict(list)
    address = None
    i = 0
    while i < len(out):
        if out[i].startswith("0x"):
            address = int(out[i], 16)
            i += 1
        elif address is not None and i + 1 < len(out):
            chains[address].append(out[i])
            i += 2
        else:
            i += 1
    return chains


def stage_of(chain, stages, rest):
    for frame in chain:
        for key, stage in stages:
            if key in frame.split("(")[0]:
                return stage
    return rest


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary")
    parser.add_argument("callgrind_file")
    parser.add_argument("function")
    parser.add_argument("--per", type=float, default=1.0)
    parser.add_argument("--stages", choices=["lanes", "chains"], default="lanes")
    args = parser.parse_args()
    stages, rest = (CHAIN_STAGES, CHAIN_REST) if args.stages == "chains" else (STAGES, REST)

    costs = instruction_costs(args.callgrind_file, args.function)
    if not costs:
        sys.exit("stage_costs: no instructions of %s in the file" % args.function)
    chains = inline_chains(args.binary, sorted(costs))
    by_stage = collections.Counter()
    for address, cost in costs.items():
        by_stage[stage_of(chains.get(address, []), stages, rest)] += cost
    total = sum(by_stage.values())
    for stage, cost in by_stage.most_common():
        print("%5.1f %%  %8.1f  %s" % (100.0 * cost / total, cost / args.per, stage))
    print("         %8.1f  total" % (total / args.per))


if __name__ == "__main__":
    main()
