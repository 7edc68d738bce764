"""tools/build-jma-forecast-areas on the shipped list's own outlines: given the agency's area table and
the outlines as GeoJSON (one feature per area, in degrees, with a feature the table does not know), it
writes, unsimplified, a file equal byte for byte to resources/JMAForecastAreas.json; its --output may
name a file without a folder."""

import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOOL = Path(sys.argv.pop(1)).resolve()
RESOURCES = Path(sys.argv.pop(1)).resolve()


class BuildJMAForecastAreasTest(unittest.TestCase):
    def test_the_shipped_list_is_made_again_from_its_inputs(self):
        shipped = (RESOURCES / 'JMAForecastAreas.json').read_bytes()
        areas = json.loads(shipped)
        features = [{'type': 'Feature', 'properties': {'code': area['code']},
                     'geometry': {'type': 'MultiPolygon',
                                  'coordinates': [[[[x / 10000, y / 10000] for x, y in ring]]
                                                  for ring in area['rings']]}}
                    for area in reversed(areas)]
        # An outline without a forecast area code (as the Northern Territories come) is left out.
        features.append({'type': 'Feature', 'properties': {'code': None},
                         'geometry': {'type': 'Polygon', 'coordinates': [[[146, 43], [147, 43], [147, 44], [146, 43]]]}})
        with tempfile.TemporaryDirectory() as folder:
            geojson = os.path.join(folder, 'outlines.geojson')
            with open(geojson, 'w', encoding='utf-8') as handle:
                json.dump({'type': 'FeatureCollection', 'features': features}, handle)
            run = subprocess.run([sys.executable, str(TOOL), '--geojson', geojson,
                                  '--area-json', str(RESOURCES / 'jma-area-table.json'),
                                  '--output', 'JMAForecastAreas.json', '--tolerance', '0'],
                                 cwd=folder, capture_output=True, text=True, timeout=300)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertIn('142 forecast areas written', run.stdout)
            written = Path(folder, 'JMAForecastAreas.json').read_bytes()
            self.assertFalse(Path(folder, 'JMAForecastAreas.json.partial').exists())
        self.assertEqual(len(written), len(shipped))
        self.assertTrue(written == shipped, 'the written list differs from the shipped one')


if __name__ == '__main__':
    unittest.main()
