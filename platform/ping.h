// ICMP echo for the ping helper. Uses an unprivileged ICMP datagram socket where the host allows
// it, else a raw ICMP socket (which needs privileges). When neither can be opened, or the host
// cannot be resolved, the result is simply "no reply".
#pragma once
#include "platform/types.h"

// Sends one echo request (identifier: low 16 bits of 'identifier', sequence 1, the given payload)
// to an IPv4 host (dotted address or name) and waits up to 'timeoutMs' for the matching reply:
// type 0, same identifier (low 16 bits), same sequence and payload. Unrelated datagrams are skipped
// until the time-out. Returns TRUE when the reply came in time.
BOOL IcmpEcho(LPCTSTR host, DWORD identifier, const void* payload, DWORD payloadSize, DWORD timeoutMs);
