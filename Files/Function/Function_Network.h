// The network_* built-ins, bindings over the networking manager and its sockets and servers.
#pragma once

// Registers the twelve built-ins in their order (the manager's Network_Init calls it).
void Function_Network_Init();
