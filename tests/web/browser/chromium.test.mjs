// The show in headless Chromium.
import { describeTheShowIn } from './suite.mjs';

describeTheShowIn('chromium');
