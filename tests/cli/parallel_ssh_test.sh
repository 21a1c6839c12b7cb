#!/usr/bin/env bash
# A library converted by GNU Parallel on two workers at once, one reached through a real OpenSSH server on the
# loopback address and one local, the way docs/BATCH.md tells: one worker is killed mid-book, the run is
# resumed with --resume-failed from its job log, and at the end every book has exactly one complete PDF that
# the reports agree with. A third run over the whole list finds everything done.
#
#   parallel_ssh_test.sh QUILLMARK_CLI CORPUS_DIR
#
# Exits 77 (skipped) when sshd, ssh, GNU Parallel, qpdf or the corpus are missing.
set -euo pipefail

cli=$1
corpus=$2/epub
skip() {
    echo "skipped: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

for tool in /usr/sbin/sshd ssh ssh-keygen parallel qpdf python3; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
# The victim is the slowest of these, so that it is still converting when it is killed.
victim=idpf-childrens-literature
names=(epubjs-alice pandoc-epub2_picture epubrs-Metamorphosis-jackson epubcheck-ocf-minimal-valid-epub2 "$victim")
for name in "${names[@]}"; do
    [ -f "$corpus/$name.epub" ] || skip "the corpus book $name.epub is absent"
done

work=$(mktemp -d)
sshd_pid=
parallel_pid=
cleanup() {
    [ -z "$parallel_pid" ] || kill "$parallel_pid" 2>/dev/null || true
    if [ -n "$sshd_pid" ]; then
        kill "$sshd_pid" 2>/dev/null || true
        wait "$sshd_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/books" "$work/out"
for name in "${names[@]}"; do
    cp "$corpus/$name.epub" "$work/books/"
done

# An OpenSSH server of the test's own: its host key, the one key it lets in, a free loopback port. As root (CI)
# it must let root in; its privilege separation needs /run/sshd then.
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    mkdir -p /run/sshd
fi
cat >"$work/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
AllowUsers $user
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PidFile $work/sshd.pid
LogLevel ERROR
EOF
/usr/sbin/sshd -D -f "$work/sshd_config" -E "$work/sshd.log" &
sshd_pid=$!

echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$work/host_key.pub")" >"$work/known_hosts"
cat >"$work/ssh_config" <<EOF
Host quillmark-worker
    HostName 127.0.0.1
    Port $port
    User $user
    IdentityFile $work/client_key
    IdentitiesOnly yes
    UserKnownHostsFile $work/known_hosts
    StrictHostKeyChecking yes
    BatchMode yes
    ConnectTimeout 10
EOF
ssh_command="ssh -F $work/ssh_config"
for _ in $(seq 100); do
    $ssh_command quillmark-worker true 2>/dev/null && break
    kill -0 "$sshd_pid" 2>/dev/null || fail "sshd ended: $(cat "$work/sshd.log")"
    sleep 0.1
done
$ssh_command quillmark-worker true || fail "cannot log in through the test's sshd: $(cat "$work/sshd.log")"

ls "$work"/books/*.epub >"$work/list.txt"
export PARALLEL_HOME=$work/parallel-home
mkdir -p "$PARALLEL_HOME"
convert() {
    # The offscreen engine's settings travel to the remote worker with --env.
    parallel --ssh "$ssh_command" --sshlogin 1/quillmark-worker,1/: --joblog "$work/jobs.log" \
        --env QT_QPA_PLATFORM --env QT_QUICK_BACKEND --env QTWEBENGINE_DISABLE_SANDBOX --env XDG_RUNTIME_DIR \
        --env QT_LOGGING_RULES --env FONTCONFIG_FILE "$@" \
        "$cli" convert --output-dir "$work/out" --skip-existing --quiet --report "$work/report.jsonl" {} \
        :::: "$work/list.txt"
}

# First run: the victim's conversion is killed outright once it is under way.
convert >"$work/first.log" 2>&1 &
parallel_pid=$!
victim_cli=
for _ in $(seq 600); do
    # The victim's command, once its render process (which serves the books it is handed) has started.
    for render in $(pgrep -f -- "quillmark-render --serve" || true); do
        cli_pid=$(awk '{print $4}' "/proc/$render/stat" 2>/dev/null || true)
        if [ -n "$cli_pid" ] && tr '\0' ' ' <"/proc/$cli_pid/cmdline" 2>/dev/null | grep -qF "$victim.epub"; then
            victim_cli=$cli_pid
        fi
    done
    [ -z "$victim_cli" ] || break
    sleep 0.05
done
[ -n "$victim_cli" ] || fail "the victim's conversion was never seen running"
kill -KILL "$victim_cli"
status=0
wait "$parallel_pid" || status=$?
parallel_pid=
[ "$status" -eq 1 ] || fail "the first run should have one failed job, not status $status: $(cat "$work/first.log")"
[ ! -e "$work/out/$victim.pdf" ] || fail "the killed conversion left $victim.pdf"
failed_jobs=$(awk -F'\t' 'NR > 1 && ($7 != 0 || $8 != 0) {print $NF}' "$work/jobs.log")
[[ "$failed_jobs" == *"$victim.epub"* && $(echo "$failed_jobs" | wc -l) -eq 1 ]] ||
    fail "the job log should name only the victim as failed: $(cat "$work/jobs.log")"

# Second run: only the failed job runs again.
convert --resume-failed >"$work/second.log" 2>&1 || fail "the resumed run failed: $(cat "$work/second.log")"
# Third run, over everything with a fresh job log: all is done already.
rm "$work/jobs.log"
convert >"$work/third.log" 2>&1 || fail "the run over the whole list failed: $(cat "$work/third.log")"

# Both workers took part, and the reports agree with the files.
grep -q "quillmark-worker" "$work/jobs.log" || fail "the remote worker ran no job: $(cat "$work/jobs.log")"
grep -q $'\t:\t' "$work/jobs.log" || fail "the local worker ran no job: $(cat "$work/jobs.log")"
for name in "${names[@]}"; do
    pdf=$work/out/$name.pdf
    qpdf --check "$pdf" >/dev/null || fail "$name.pdf does not pass qpdf --check"
done
python3 - "$work" "${names[@]}" <<'EOF' || fail "the report does not agree with the files"
import json, subprocess, sys
work, names = sys.argv[1], sys.argv[2:]
lines = [json.loads(line) for line in open(f"{work}/report.jsonl", encoding="utf-8")]
for name in names:
    book, pdf = f"{work}/books/{name}.epub", f"{work}/out/{name}.pdf"
    mine = [line for line in lines if line["book"] == book]
    done = [line for line in mine if line["status"] == "done"]
    skipped = [line for line in mine if line["status"] == "skipped"]
    pages = int(subprocess.run(["qpdf", "--show-npages", pdf], capture_output=True, text=True, check=True).stdout)
    problems = []
    if len(done) != 1:
        problems.append(f"{len(done)} done lines")
    if len(skipped) != 1 or len(mine) != 2:
        problems.append(f"lines {[line['status'] for line in mine]}, not one done and one skipped")
    if any(line["output"] != pdf or line["pages"] != pages for line in done + skipped):
        problems.append(f"outputs or pages other than {pdf}, {pages} pages")
    if done and not (done[0]["peak_memory_kb"] > 0 and done[0]["seconds"] > 0 and done[0]["missing"] == []):
        problems.append("no memory, time or a missing chapter")
    if problems:
        print(f"{name}: {'; '.join(problems)}: {mine}")
        sys.exit(1)
EOF
echo "passed: ${#names[@]} books, one worker killed and resumed, over ssh and locally"
