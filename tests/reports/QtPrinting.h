#pragma once
// Readable Qt strings in GoogleTest failure messages: the shared printers.

#include "support/Printers.h"
