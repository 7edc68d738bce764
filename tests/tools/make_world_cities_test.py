"""tools/make-world-cities on Debian's GeoNames packages: with its defaults it writes, into a file named
without a folder, a list equal byte for byte to resources/cities/WorldCities.tsv, and the list keeps
what it promises (every zone and country named by its own towns, the towns on a border, Malmö with its
accent)."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOOL = Path(sys.argv.pop(1)).resolve()
RESOURCES = Path(sys.argv.pop(1)).resolve()


class MakeWorldCitiesTest(unittest.TestCase):
    def test_the_shipped_list_is_made_again_from_debians_packages(self):
        shipped = (RESOURCES / 'cities' / 'WorldCities.tsv').read_bytes()
        with tempfile.TemporaryDirectory() as folder:
            run = subprocess.run([sys.executable, str(TOOL), '--output', 'WorldCities.tsv'], cwd=folder,
                                 capture_output=True, text=True, timeout=600)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertRegex(run.stdout, r'^\d+ of \d+ cities written \(\d+ time zones, \d+ countries\)')
            written = Path(folder, 'WorldCities.tsv').read_bytes()
            self.assertFalse(Path(folder, 'WorldCities.tsv.partial').exists())
        self.assertEqual(len(written), len(shipped))
        self.assertTrue(written == shipped, 'the written list differs from the shipped one')

    def test_the_list_names_each_place_by_its_own_towns(self):
        zones, country, area, cities = [], None, None, []
        for line in (RESOURCES / 'cities' / 'WorldCities.tsv').read_text(encoding='utf-8').splitlines():
            fields = line.split('\t')
            if line.startswith('#'):
                continue
            if fields[0] == 'Z':
                zones.append(fields[1])
            elif fields[0] == 'C':
                country = fields[1]
            elif fields[0] == 'A':
                area = fields[1]
            else:
                cities.append((fields[4], area, country, zones[int(fields[2])], int(fields[3])))
        names = {(name, country): (area, zone) for name, area, country, zone, _ in cities}
        self.assertEqual(names[('Mumbai', 'IN')], ('Maharashtra', 'Asia/Kolkata'))
        self.assertEqual(names[('Chennai', 'IN')], ('Tamil Nadu', 'Asia/Kolkata'))
        self.assertEqual(names[('Malmö', 'SE')], ('Skåne County', 'Europe/Stockholm'))
        # Towns on a border under 30,000 people, kept so that their side is not named by the other's.
        self.assertEqual(names[('Tornio', 'FI')][1], 'Europe/Helsinki')
        self.assertEqual(names[('Kehl', 'DE')][1], 'Europe/Berlin')
        # Every zone has a city.
        self.assertEqual(set(zones), {zone for *_, zone, _ in cities})
        self.assertTrue(all(people < 30 for name, *_, people in cities if name == 'Tornio'))


if __name__ == '__main__':
    unittest.main()
