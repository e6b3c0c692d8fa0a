// Placeholder until the assets land: a black picture.
#include "assets/background.h"

void LoadBackground() {}
