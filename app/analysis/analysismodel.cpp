#include "app/analysis/analysismodel.h"

// The model's members are defined once the sheet and chart layer is in.
