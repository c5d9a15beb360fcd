# The commands a reader is shown: every code block of a Markdown file (indented by four spaces or
# more, after a blank line) and of an scdoc page (between ``` lines), one record per line, fields
# separated by \037:
#   C FILE:LINE COMMAND COMMENT   a command, its continuation lines joined, its "# ..." apart
#   O FILE:LINE TEXT              a line of the output shown under a "$ command"
#   T FILE:LINE TEXT              a line of a block that holds no commands: a file's content
#                                 ("[Section]" first), JSON ("{" first) or a program's output
#                                 ("Label: value" first)
# A block whose lines start with "$ " shows commands and their output; in any other block every
# line is a command, and a line that is only a "# ..." comment belongs to the command above it.
# A block of other content (a line of chrony.conf, say) is marked so by a line before it that the
# reader does not see: "; docs-check: not commands" in a page (an scdoc comment),
# "<!-- docs-check: not commands -->" in Markdown.
# Usage: awk -f extract-commands.awk FILE...
BEGIN { S = "\037" }

FNR == 1 {
    flush()
    scd = FILENAME ~ /\.scd$/
    previous_blank = 1
    in_fence = 0
    not_commands = 0
}

/^(; |<!-- )docs-check: not commands/ {
    flush()
    not_commands = 1
    next
}

scd {
    if ($0 ~ /^```/) {
        if (in_fence) flush()
        in_fence = !in_fence
        next
    }
    if (in_fence) {
        # scdoc's escape: "\\" is one backslash on the page.
        line = $0
        gsub(/\\\\/, "\\", line)
        add(line, FNR)
    }
    next
}

{
    if ($0 ~ /^[ \t]*$/) {
        previous_blank = 1
        next
    }
    if (match($0, /^    +/) && (n || previous_blank)) {
        if (!n) indent = RLENGTH
        add(substr($0, indent + 1), FNR)
    } else {
        flush()
    }
    previous_blank = 0
}

END { flush() }

function add(line, number) {
    if (!n) file_of_block = FILENAME
    n++
    lines[n] = line
    numbers[n] = number
}

# The position of the comment's "#" (after a blank, outside quotes), or 0.
function comment_at(text,    i, c, quote) {
    quote = ""
    for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (quote != "") {
            if (c == quote) quote = ""
        } else if (c == "'" || c == "\"") {
            quote = c
        } else if (c == "#" && (i == 1 || substr(text, i - 1, 1) ~ /[ \t]/)) {
            return i
        }
    }
    return 0
}

function trim(text) {
    sub(/^[ \t]+/, "", text)
    sub(/[ \t]+$/, "", text)
    return text
}

function flush(    i, first, prompt, command, start, at, text, comment) {
    if (!n) return
    first = trim(lines[1])
    if (not_commands || first ~ /^[\[{]/ || first ~ /^[A-Z][A-Za-z ]*: /) {
        for (i = 1; i <= n; i++) print "T" S file_of_block ":" numbers[i] S lines[i]
        n = 0
        not_commands = 0
        return
    }
    prompt = 0
    for (i = 1; i <= n; i++) if (lines[i] ~ /^\$ /) prompt = 1
    command = ""
    for (i = 1; i <= n; i++) {
        text = lines[i]
        if (prompt && text !~ /^\$ /) {
            emit()
            print "O" S file_of_block ":" numbers[i] S text
            continue
        }
        if (prompt) text = substr(text, 3)
        at = comment_at(text)
        comment = at ? trim(substr(text, at + 1)) : ""
        if (at) text = substr(text, 1, at - 1)
        text = trim(text)
        if (text == "" && command == "") {
            # A comment line of its own goes on with the comment of the command above.
            if (have_pending) pending_comment = pending_comment " " comment
            continue
        }
        if (command == "") {
            emit()
            start = numbers[i]
        }
        if (comment != "") command_comment = comment
        if (text ~ /\\$/) {
            # A continued line: the next one belongs to the same command.
            command = command trim(substr(text, 1, length(text) - 1)) " "
            continue
        }
        pending_command = command text
        pending_comment = command_comment
        pending_start = start
        have_pending = 1
        command = ""
        command_comment = ""
    }
    emit()
    n = 0
}

# Prints the command read last, with the comment lines that followed it.
function emit() {
    if (!have_pending) return
    print "C" S file_of_block ":" pending_start S pending_command S pending_comment
    have_pending = 0
}
