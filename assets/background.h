// The background picture: the embedded BMP turned into BackgroundImage.
#pragma once

void LoadBackground();
