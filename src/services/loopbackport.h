#pragma once

namespace tarvel {

// Whether nothing listens on `port` of the loopback address: we could listen there ourselves.
bool isLoopbackPortFree(int port);

// A port of the loopback address that nothing listens on now, as the system hands one out; 0 when it
// hands out none.
int anyFreeLoopbackPort();

} // namespace tarvel
