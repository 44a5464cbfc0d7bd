// Built only by the "layers" test, which expects it not to compile: the
// records sit below the services, so a record's code cannot see their headers.
#include "models/product.h"
#include "services/stock_service.h"
