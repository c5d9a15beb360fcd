# The test machine's console (guest-init.sh's lines) read back: each path's offsets (min, median,
# p95, max, and the median against the trigger-1 UART's of the same boot; a byte handed over late
# makes an offset smaller), the USB latency timer, and what failed. Exit status 1 when the guest did not finish, a run failed or a check did not hold;
# timing never fails it.
# Usage: awk -v runs=N -f guest-report.awk CONSOLE
function field(name,    i) {
    for (i = 2; i <= NF; i++)
        if (index($i, name "=") == 1) return substr($i, length(name) + 2)
    return ""
}
function fail(text) {
    print "FAIL: " text
    failed = 1
}
function sorted(path,    n, i, j, v) {
    n = count[path]
    for (i = 1; i <= n; i++) sorted_values[i] = offset[path, i]
    for (i = 2; i <= n; i++) {
        v = sorted_values[i]
        for (j = i - 1; j >= 1 && sorted_values[j] > v; j--) sorted_values[j + 1] = sorted_values[j]
        sorted_values[j + 1] = v
    }
    return n
}
function median(path,    n) {
    n = sorted(path)
    return n % 2 ? sorted_values[(n + 1) / 2] : (sorted_values[n / 2] + sorted_values[n / 2 + 1]) / 2
}
function p95(path,    n, rank) {
    n = sorted(path)
    rank = int(0.95 * n)
    if (rank < 0.95 * n) rank++
    return sorted_values[rank]
}
function ms(ns) { return sprintf("%9.3f", ns / 1e6) }

BEGIN {
    split("uart1 uart8 uart14 usb usb-as-is", paths, " ")
    split("device-ttyS1 device-ttyUSB0 query-COM2 query-COM3 rx-trig-bytes-1 rx-trig-bytes-8 " \
          "rx-trig-bytes-14 latency-usb latency-usb-as-is latency-after-runs privileged-COM2 " \
          "privileged-COM3 privileged-pseudo-terminal", required, " ")
}
/^TAVRINE-CHECK / {
    name = field("name")
    if (field("ok") == "1") held[name] = 1
    else fail("check " name ": " substr($0, index($0, "ok=") + 5))
}
/^TAVRINE-RESULT / {
    path = field("path")
    if (field("rc") != "0" || field("offset_ns") == "") {
        fail("run " field("run") " of " path ": exit status " field("rc"))
        next
    }
    offset[path, ++count[path]] = field("offset_ns") + 0
}
/^TAVRINE-LATENCY / { latency[field("path"), field("phase")] = field("value") }
/^TAVRINE-DONE/ { done = 1 }

END {
    if (!done) fail("the guest did not finish (no boot, or its init stopped)")
    for (i = 1; i in required; i++)
        if (!(required[i] in held) && done) fail("check " required[i] ": not reported")

    print ""
    print "Offsets (value set minus the guest's time at the set), milliseconds, QEMU TCG:"
    printf "%-10s %4s %9s %9s %9s %9s %13s\n", "path", "runs", "min", "median", "p95", "max",
           "median-uart1"
    base = count["uart1"] ? median("uart1") : ""
    for (i = 1; i in paths; i++) {
        path = paths[i]
        if (count[path] != runs)
            fail(path ": " count[path] + 0 " runs with an offset of " runs)
        if (!count[path]) continue
        m = median(path)
        printf "%-10s %4d %s %s %s %s %13s\n", path, count[path], ms(sorted_values[1]), ms(m),
               ms(p95(path)), ms(sorted_values[count[path]]), base == "" ? "-" : ms(m - base)
    }
    for (i = 4; i <= 5; i++)
        printf "latency_timer of ttyUSB0 (%s): %s ms while a run holds it, %s ms after\n",
               paths[i], latency[paths[i], "open"], latency[paths[i], "closed"]
    exit failed
}
