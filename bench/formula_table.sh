#!/bin/bash
# The engine's time against GLPK's on the same generated formulas, class by class:
# each formula is solved by both in turn (formula_bench --table), and the median of
# the per-formula ratios engine / GLPK is printed for the formulas that can be met
# and for those that cannot, with their count; and for each, the median of the
# engine's simplex pivots and of GLPK's iterations (a solve's time is about their
# number times the cost of each), over the formulas where GLPK did not give up.
#   bench/formula_table.sh BENCH [COUNT [REPEAT [CLASS...]]]
# COUNT formulas per class and size (30), each solved REPEAT times by each (5).
# A CLASS is KIND:SIZE (default:40x60, dense:400x200, ...); without any, the table.
set -u
bench=$1 count=${2:-30} repeat=${3:-5}
shift $(($# < 3 ? $# : 3))
classes=("$@")
if [ ${#classes[@]} -eq 0 ]; then
    for kind in default restricted wide equalities prices unmet; do
        classes+=("$kind:40x60" "$kind:200x100")
    done
    classes+=(dense:100x50 dense:200x100 dense:400x200)
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
median() {   # [FORMAT]
    sort -g | awk -v f="${1:-%.2f}" '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) printf f, v[(NR + 1) / 2]; else printf f, (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# The median pivots / GLPK iterations of the formulas of one status in the last run.
counts() {
    printf '%s/%s' "$(awk -v s="$1" '$3 == s { print $7 }' "$dir/out" | median %g)" \
        "$(awk -v s="$1" '$3 == s && $8 != "-" { print $8 }' "$dir/out" | median %g)"
}
printf '%-12s %-8s %14s %14s %18s %18s\n' class size "can be met" cannot "pivots/iterations" "pivots/iterations"
for class in "${classes[@]}"; do
    kind=${class%%:*} size=${class#*:}
    files=()
    for ((n = 0; n < count; ++n)); do
        f=$dir/$kind-$size-$n.txt
        "$bench" --generate "${size%x*}" "${size#*x}" $((n * 104729 + 7)) $([ "$kind" = default ] || echo "$kind") > "$f"
        files+=("$f")
    done
    "$bench" --table "$repeat" "${files[@]}" > "$dir/out"
    met=$(awk '$3 == "met" { print $6 }' "$dir/out" | median)
    unmet=$(awk '$3 == "unmet" { print $6 }' "$dir/out" | median)
    printf '%-12s %-8s %9s (%2d) %9s (%2d) %18s %18s\n' "$kind" "$size" "$met" "$(grep -c ' met ' "$dir/out")" \
        "$unmet" "$(grep -c ' unmet ' "$dir/out")" "$(counts met)" "$(counts unmet)"
done
