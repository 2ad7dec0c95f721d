# Sourced by the scenarios. make_device_and_phone DEVICE_NS PHONE_NS: two network
# namespaces joined by a veth pair whose device end is named wlan0 (as the radio would be)
# and whose phone end, phone0, is up. Neither has a route out of the machine.
make_device_and_phone() {
  local device_ns=$1 phone_ns=$2
  ip netns add "$device_ns"
  ip netns add "$phone_ns"
  ip link add wlan0 netns "$device_ns" type veth peer name phone0 netns "$phone_ns"
  ip -n "$device_ns" link set lo up
  ip -n "$phone_ns" link set lo up
  ip -n "$phone_ns" link set phone0 up
}
