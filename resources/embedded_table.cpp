// Placeholder until the generated items are linked in: nothing is embedded.
#include "app/platform/own/embedded.h"

const EmbeddedResource* const kEmbeddedResources = nullptr;
const int kEmbeddedResourceCount = 0;
