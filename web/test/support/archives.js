// Where the tests find archives: the demo archive of the repository (made by
// the project's own encoders), the real archives beside the project, and
// archives that the project's generator wrote into $OVREL_TEST_ARCHIVES.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const repoDir = path.resolve(webDir, '..');
export const demoPath = path.join(repoDir, 'examples', 'demo.zip');
export const fixturesDir = path.resolve(repoDir, '..', 'shared', 'fixtures');
export const benchDir = path.resolve(repoDir, '..', 'shared', 'bench');

// The .zip files of a folder, or [] when it is absent.
export function zipsIn(dir) {
  if (!dir || !fs.existsSync(dir)) return [];
  return fs
    .readdirSync(dir)
    .filter((f) => /\.zip$/i.test(f))
    .sort()
    .map((f) => path.join(dir, f));
}

export function generatedDir() {
  return process.env.OVREL_TEST_ARCHIVES || '';
}

// The extractor built beside the package ($OVREL_PROGRAM, else the build
// folder of the project), or null.
export function nativeProgram() {
  const candidates = [process.env.OVREL_PROGRAM, path.join(repoDir, 'build', 'ovrel')].filter(Boolean);
  return candidates.find((p) => fs.existsSync(p)) || null;
}

// The skip reason of a test that compares the package with the extractor:
// none where it is built, nor where OVREL_REQUIRE_NATIVE says it must be
// (the test then fails without it).
export function nativeSkip() {
  if (nativeProgram() || process.env.OVREL_REQUIRE_NATIVE) return false;
  return 'the extractor is not built (build/ovrel or $OVREL_PROGRAM)';
}
