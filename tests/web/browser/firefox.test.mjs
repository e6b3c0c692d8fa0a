// The show in headless Firefox, playing through the PulseAudio null sink tests/web/run.sh starts.
import { describeTheShowIn } from './suite.mjs';

describeTheShowIn('firefox');
