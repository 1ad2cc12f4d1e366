# Shared by the scripts that try the tree in a fresh minimal Debian system
# (.ci/fresh_release.sh, tests/packaging/chroot_build.sh); source it.

# apt_mirror: the mirror of this machine's own release, the first source in
# /etc/apt/sources.list.d/, one-line or deb822, that names its codename as a
# suite (not -updates or -security). Prints nothing when none does.
apt_mirror() (
  . /etc/os-release
  shopt -s nullglob
  for list in /etc/apt/sources.list.d/*.list; do
    awk -v suite="$VERSION_CODENAME" '$1 == "deb" { sub(/ \[[^]]*\]/, ""); if ($3 == suite) print $2 }' "$list"
  done
  for sources in /etc/apt/sources.list.d/*.sources; do
    awk -v RS= -v suite="$VERSION_CODENAME" '{
      types = uris = suites = enabled = ""
      n = split($0, line, "\n")
      for (i = 1; i <= n; i++) {
        split(line[i], word, /:[[:space:]]*/)
        value = " " substr(line[i], length(word[1]) + 2) " "
        if (word[1] == "Types") types = value
        else if (word[1] == "URIs") uris = value
        else if (word[1] == "Suites") suites = value
        else if (word[1] == "Enabled") enabled = value
      }
      if (types ~ / deb / && suites ~ " " suite " " && enabled !~ /no/) {
        split(uris, uri, " ")
        print uri[1]
      }
    }' "$sources"
  done | head -n 1
)

# mount_own_system ROOT: /proc, a read-only /sys and a /dev of its own in the
# system at ROOT, not the host's bound in, so that nothing deleted there can
# reach the host's devices.
mount_own_system() {
  local root=$1 node name major minor
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mount -t tmpfs -o mode=755,nosuid,size=1m tmpfs "$root/dev"
  for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
    IFS=: read -r name major minor <<<"$node"
    mknod -m 666 "$root/dev/$name" c "$major" "$minor"
  done
  mkdir "$root/dev/pts" "$root/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$root/dev/pts"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
  ln -s pts/ptmx "$root/dev/ptmx"
  ln -s /proc/self/fd "$root/dev/fd"
  ln -s /proc/self/fd/0 "$root/dev/stdin"
  ln -s /proc/self/fd/1 "$root/dev/stdout"
  ln -s /proc/self/fd/2 "$root/dev/stderr"
}

# remove_system DIR: unmounts whatever is mounted below DIR, then deletes DIR,
# but only once nothing is: deleting through a mount would reach the host.
remove_system() {
  local dir=$1 m
  for m in $(mounts_below "$dir"); do
    umount -R "$m" 2>/dev/null || true
  done
  if [[ -n $(mounts_below "$dir") ]]; then
    echo "still mounted below $dir, left in place:" $(mounts_below "$dir") >&2
    return 1
  fi
  rm -rf --one-file-system "$dir"
}
mounts_below() { findmnt -rno TARGET | awk -v d="$1/" 'index($0, d) == 1' | sort -r; }
