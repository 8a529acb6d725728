# Sourced by the test scripts. report_skipped LOG: from ctest's LastTest.log, how
# many test cases were skipped, then each with its reason (a test that skipped some
# of its cases still passes). The list is also kept in skipped.txt of the build.
report_skipped() {
    [ -f "$1" ] || return 0
    local list
    list="$(dirname "$1")/../../skipped.txt"
    awk '
        / Testing: / { binary = $NF }
        /: Skipped$/ { reason = ""; inskip = 1; next }
        inskip && /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
            printf "  %s %s: %s\n", binary, $4, (reason == "" ? "(no reason given)" : reason)
            inskip = 0; count++; next
        }
        inskip && NF { reason = (reason == "" ? $0 : reason " " $0) }
        /^SKIP   : / { line = $0; sub(/^SKIP   : /, "", line); printf "  %s %s\n", binary, line; count++ }
        END { printf "Skipped test cases: %d\n", count }
    ' "$1" > "$list"
    tail -n 1 "$list"
    sed '$d' "$list"
}
