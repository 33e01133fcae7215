// Built by the layer tests against one layer's library with ZOR_PROBE_HEADER
// naming a header: it builds only when that header is within reach of the
// layer, which the tests expect for the layer's own and lower headers and
// refuse for a higher layer's.
#include ZOR_PROBE_HEADER

int zorLayerProbe() { return 0; }
