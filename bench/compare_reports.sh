#!/bin/bash
# Checks that a change to the engine leaves every result as it was: generates
# formulas of many sizes and seeds (degenerate and unmet ones among them, as the
# generator makes them), solves each with a reference formula_bench and with the
# one under test, and compares the full --report output byte for byte.
#   bench/compare_reports.sh REFERENCE_BENCH TEST_BENCH [COUNT [KIND]]
# KIND is one of formula_bench --generate's kinds (restricted, wide, equalities,
# prices, unmet, dense); without it, the ordinary formulas.
set -u
ref=$1 test=$2 count=${3:-200} kind=${4:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sizes=(3x1 3x5 5x3 8x10 10x20 15x8 20x30 25x60 40x60 40x80 60x40 80x20 100x50 120x80 150x100 200x100 200x60 200x20 30x100 12x4)
differ=0 optimal=0 alternate=0 errors=0
for ((n = 0; n < count; ++n)); do
    size=${sizes[n % ${#sizes[@]}]}
    seed=$((n * 7919 + 13))
    f=$dir/f$n.txt
    "$ref" --generate "${size%x*}" "${size#*x}" "$seed" $kind > "$f"
    "$ref" --report "$f" > "$dir/ref.out" 2>&1
    "$test" --report "$f" > "$dir/test.out" 2>&1
    case $(head -1 "$dir/ref.out") in
        "status optimal") optimal=$((optimal + 1)) ;;
        "status alternate") alternate=$((alternate + 1)) ;;
        *) errors=$((errors + 1)) ;;
    esac
    if ! cmp -s "$dir/ref.out" "$dir/test.out"; then
        echo "DIFFER: $size seed $seed"
        diff "$dir/ref.out" "$dir/test.out" | head -5
        differ=$((differ + 1))
    fi
done
echo "$count formulas ($optimal optimal, $alternate alternate, $errors errors): $differ differ"
[ "$differ" -eq 0 ]
