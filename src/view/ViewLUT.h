// The enhancement colour table of a view: brightness, contrast and warmth
// folded into one 256-entry table that the renderer applies to every pel.
// Saturation is applied by the renderer itself.
#pragma once

struct PanView;

// Rebuilds the view's lut and jewel from its enhancement values and clears
// drawn. jewel is set when bright, contrast or warmth is not 0. A null view
// only prints "setPanViewLUT NULL view" to the log (with LogExtra).
void setPanViewLUT(PanView *view);
