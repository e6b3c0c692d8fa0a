// The shared effects, run over the whole song after every voice has played. Each runs once over
// the song's last seconds before its real pass, so the state it carries into the first sample
// is the state the last sample left: the loop's seam passes through them unbroken.
#pragma once

// Feeds EchoSend through a dotted-eighth feedback delay into MixBus and ReverbSend.
void RunEcho();

// Feeds ReverbSend through a room into MixBus.
void RunReverb();

// Takes any DC out of MixBus, in place.
void RunDcBlocker();
