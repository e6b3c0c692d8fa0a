// What the processor running us can do beyond what the build targets, asked once.
#pragma once

// True when the vector versions built for AVX2 may run here.
bool CpuRunsAvx2();
