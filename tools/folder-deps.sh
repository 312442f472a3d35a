#!/usr/bin/env bash
# Prints which folder of src/ includes headers of which other folder, the folders in layers (each
# stands only on layers below it), and fails when two folders depend on each other, directly or
# through others. A folder is a top-level folder of src/ with everything below it.
#   tools/folder-deps.sh [src-folder]
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
cd "$src"

folders=$(find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | LC_ALL=C sort)
# "from to file" for every #include "<folder>/..." that leaves the including file's folder.
edges=$(find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) -printf '%P\n' | LC_ALL=C sort |
    while IFS= read -r file; do
        from=${file%%/*}
        sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"/]*\)\/[^"]*".*/\1/p' "$file" |
            while IFS= read -r to; do
                if [ "$to" != "$from" ] && [ -d "$to" ]; then
                    printf '%s %s %s\n' "$from" "$to" "$file"
                fi
            done
    done)

LC_ALL=C awk -v folders="$folders" '
    NF == 3 {
        key = $1 SUBSEP $2
        if (!(key in edge)) {
            edge[key] = 1
            out[$1] = out[$1] " " $2
        }
        if (!(key in example)) example[key] = $3
        uses[key]++
    }
    # The longest chain of dependencies below a folder gives its layer; a folder met again on the
    # chain being walked closes a cycle.
    function walk(f,    n, parts, i, d, l, best, j, path) {
        if (f in layer) return layer[f]
        if (f in onStack) {
            path = f
            for (j = depth; j >= 1 && stack[j] != f; j--) path = stack[j] " -> " path
            path = f " -> " path
            cycles[path] = 1
            return 0
        }
        onStack[f] = 1
        stack[++depth] = f
        best = 0
        n = split(out[f], parts, " ")
        for (i = 1; i <= n; i++) {
            d = parts[i]
            l = walk(d) + 1
            if (l > best) best = l
        }
        depth--
        delete onStack[f]
        layer[f] = best
        return best
    }
    END {
        count = split(folders, all, "\n")
        print "Folder dependencies (folder: the folders it includes from, with the number of includes):"
        for (i = 1; i <= count; i++) {
            f = all[i]
            line = ""
            n = split(out[f], parts, " ")
            # Sorted output: the few names are ordered by insertion.
            for (a = 1; a <= n; a++)
                for (b = a + 1; b <= n; b++)
                    if (parts[b] < parts[a]) { t = parts[a]; parts[a] = parts[b]; parts[b] = t }
            for (a = 1; a <= n; a++) line = line " " parts[a] "(" uses[f SUBSEP parts[a]] ")"
            printf "  %-10s%s\n", f ":", (line == "" ? " -" : line)
        }
        top = 0
        for (i = 1; i <= count; i++) {
            l = walk(all[i])
            if (l > top) top = l
        }
        if (length(cycles) > 0) {
            print ""
            print "Folders that depend on each other:"
            for (c in cycles) {
                print "  " c
                n = split(c, hop, " -> ")
                for (i = 1; i < n; i++)
                    printf "    %s -> %s: e.g. %s\n", hop[i], hop[i + 1], example[hop[i] SUBSEP hop[i + 1]]
            }
            exit 1
        }
        print ""
        print "Layers (each folder includes only from layers below it):"
        for (l = top; l >= 0; l--) {
            line = ""
            for (i = 1; i <= count; i++)
                if (layer[all[i]] == l) line = line " " all[i]
            printf "  %d:%s\n", l, line
        }
    }' <<<"$edges"
