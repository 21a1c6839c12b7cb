#!/usr/bin/env python3
"""The Kubernetes Job and the Containerfile of deploy/, read back without a cluster or a container runtime.

The Job's arguments are given, for every completion index, to the real quillmark-cli, in a copy of its volume
whose list names books that are not there: each pod's share is parsed and run (each book fails at once), and
the reports show every book in exactly one share.

    deploy_test.py QUILLMARK_CLI SOURCE_DIR

Exits 77 (skipped) without PyYAML.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

try:
    import yaml
except ImportError:
    print("skipped: PyYAML (python3-yaml) is not installed")
    sys.exit(77)

cli, source = sys.argv[1], sys.argv[2]
problems = []


def check(condition, problem):
    if not condition:
        problems.append(problem)


with open(os.path.join(source, "deploy/kubernetes/convert-job.yaml"), encoding="utf-8") as f:
    job = yaml.safe_load(f)
# The desired state under the key Kubernetes gives it: the Job's, and its pod template's.
job_settings = job["spec"]
pod = job_settings["template"]["spec"]
container = pod["containers"][0]
args = [str(word) for word in container["args"]]
count = job_settings["completions"]

check(job["apiVersion"] == "batch/v1" and job["kind"] == "Job", "not a batch/v1 Job")
check(job_settings.get("completionMode") == "Indexed", "not an Indexed Job")
check(isinstance(count, int) and 1 <= job_settings.get("parallelism", count) <= count, "parallelism beyond completions")
check(pod["restartPolicy"] in ("Never", "OnFailure"), "a Job's pods may not restart Always")
check(pod["securityContext"].get("runAsNonRoot") is True and pod["securityContext"]["runAsUser"] != 0,
      "the pods may run as root")
value = {args[n]: args[n + 1] for n in range(len(args) - 1) if args[n].startswith("--")}
check(args[0] == "convert", "the arguments do not start with convert")
check(value.get("--shard") == f"$(JOB_COMPLETION_INDEX)/{count}", f"--shard is not $(JOB_COMPLETION_INDEX)/{count}")
check("--skip-existing" in args, "no --skip-existing")
check("$(JOB_COMPLETION_INDEX)" in value.get("--report", ""), "the pods do not report into files of their own")
volumes = {volume["name"] for volume in pod["volumes"]}
mounts = {mount["mountPath"]: mount["name"] for mount in container["volumeMounts"]}
check(set(mounts.values()) <= volumes, "a mount names no volume")
for option in ("--from", "--output-dir", "--report"):
    path = value.get(option, "")
    check(any(path.startswith(mount + "/") for mount in mounts), f"{option} {path} is on no volume")

with open(os.path.join(source, "deploy/Containerfile"), encoding="utf-8") as f:
    containerfile = f.read()
check(re.search(r"^FROM debian:12$", containerfile, re.M), "the image is not built FROM debian:12")
with open(os.path.join(source, "CMakeLists.txt"), encoding="utf-8") as f:
    cmake = f.read()
# cpack's DEB-DEFAULT file name is <package>_<version>_<arch>.deb.
package = re.search(r"set\(CPACK_PACKAGE_NAME (\S+)\)", cmake).group(1)
check(re.search(r"CPACK_DEBIAN_FILE_NAME DEB-DEFAULT", cmake), "cpack no longer names the package DEB-DEFAULT")
check(f"COPY {package}_*.deb" in containerfile, f"the image does not install {package}_*.deb")
user = re.findall(r"^USER (\d+)", containerfile, re.M)
check(user and user[-1] != "0" and int(user[-1]) == pod["securityContext"]["runAsUser"],
      "the image's user is root or not the Job's")

# Every pod's arguments, run on a copy of the volume.
with tempfile.TemporaryDirectory() as root:
    library = os.path.join(root, "library")
    os.makedirs(os.path.join(library, "out"))
    books = [f"/library/books/{name}.epub" for name in ("b", "a", "Tale", "c d", "e", "f", "g", "h", "i", "j", "k")]
    with open(os.path.join(library, "list.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(books) + "\n")
    seen = {}
    for index in range(count):
        words = [word.replace("$(JOB_COMPLETION_INDEX)", str(index)).replace("/library", library) for word in args]
        run = subprocess.run([cli] + words, capture_output=True, text=True, timeout=120)
        check(run.returncode == 1, f"pod {index}: status {run.returncode}, not 1 (its missing books): {run.stderr}")
        report = os.path.join(library, "out", f"report-{index}.jsonl")
        for line in open(report, encoding="utf-8") if os.path.exists(report) else []:
            entry = json.loads(line)
            check(entry["status"] == "failed", f"pod {index}: {entry}")
            seen.setdefault(entry["book"].replace(library, "/library"), []).append(index)
    check(sorted(seen) == sorted(books), f"the shares hold {sorted(seen)}, not every book")
    check(all(len(indices) == 1 for indices in seen.values()), f"a book in several shares: {seen}")

for problem in problems:
    print("FAILED:", problem)
print("passed" if not problems else f"{len(problems)} problem(s)")
sys.exit(1 if problems else 0)
