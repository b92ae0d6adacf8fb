#!/usr/bin/env bash
# Writes the small CityGML city of the demo to the file given: twelve LOD2 houses with gable
# roofs (red roof material, name, measured height, owner), three trees and the ground as a TIN
# relief, in UTM zone 32N just north of DemoTown's old town.
set -euo pipefail
OUT="$1"
X0=464746
Y0=5247077

poslist() { # x y z triples, ring closed with the first point
    local first="$1 $2 $3" out=""
    while [ $# -ge 3 ]; do out+="$1 $2 $3 "; shift 3; done
    echo "${out}${first}"
}
surface() { # kind id points...
    local kind=$1 id=$2; shift 2
    echo "<bldg:boundedBy><bldg:$kind><bldg:lod2MultiSurface><gml:MultiSurface><gml:surfaceMember>"
    echo "<gml:Polygon gml:id=\"$id\"><gml:exterior><gml:LinearRing><gml:posList srsDimension=\"3\">$(poslist "$@")"
    echo "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface>"
    echo "</bldg:lod2MultiSurface></bldg:$kind></bldg:boundedBy>"
}
house() { # number column row
    local n=$1 x=$((X0 + $2 * 25)) y=$((Y0 + $3 * 25)) w=12 d=9 h=$((6 + $1 % 3 * 3)) id="house$1"
    local r=$((h + 4)) x1=$((x + w)) y1=$((y + d)) ym=$((y + d / 2))
    echo "<core:cityObjectMember><bldg:Building gml:id=\"$id\"><gml:name>House $n</gml:name>"
    echo "<gen:stringAttribute name=\"owner\"><gen:value>Demo Town</gen:value></gen:stringAttribute>"
    echo "<app:appearance><app:Appearance><app:theme>colours</app:theme><app:surfaceDataMember><app:X3DMaterial>"
    echo "<app:diffuseColor>0.7 0.15 0.1</app:diffuseColor><app:target>#${id}_roof1</app:target>"
    echo "<app:target>#${id}_roof2</app:target></app:X3DMaterial></app:surfaceDataMember></app:Appearance></app:appearance>"
    echo "<bldg:measuredHeight uom=\"m\">$r</bldg:measuredHeight>"
    surface GroundSurface "${id}_ground" $x $y 0 $x $y1 0 $x1 $y1 0 $x1 $y 0
    surface WallSurface "${id}_wall1" $x $y 0 $x1 $y 0 $x1 $y $h $x $y $h
    surface WallSurface "${id}_wall2" $x1 $y 0 $x1 $y1 0 $x1 $y1 $h $x1 $y $h
    surface WallSurface "${id}_wall3" $x1 $y1 0 $x $y1 0 $x $y1 $h $x1 $y1 $h
    surface WallSurface "${id}_wall4" $x $y1 0 $x $y 0 $x $y $h $x $y1 $h
    surface WallSurface "${id}_gable1" $x1 $y $h $x1 $y1 $h $x1 $ym $r
    surface WallSurface "${id}_gable2" $x $y1 $h $x $y $h $x $ym $r
    surface RoofSurface "${id}_roof1" $x $y $h $x1 $y $h $x1 $ym $r $x $ym $r
    surface RoofSurface "${id}_roof2" $x1 $y1 $h $x $y1 $h $x $ym $r $x1 $ym $r
    echo "</bldg:Building></core:cityObjectMember>"
}
tree() { # number x y: a crown of four triangles on a point
    local x=$2 y=$3
    echo "<core:cityObjectMember><veg:SolitaryVegetationObject gml:id=\"tree$1\"><veg:height uom=\"m\">8</veg:height>"
    echo "<veg:lod2Geometry><gml:MultiSurface>"
    for side in "$((x - 2)) $((y - 2)) $((x + 2)) $((y - 2))" "$((x + 2)) $((y - 2)) $((x + 2)) $((y + 2))" \
        "$((x + 2)) $((y + 2)) $((x - 2)) $((y + 2))" "$((x - 2)) $((y + 2)) $((x - 2)) $((y - 2))"; do
        set -- $side
        echo "<gml:surfaceMember><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList srsDimension=\"3\">"
        echo "$(poslist $1 $2 2 $3 $4 2 $x $y 8)</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember>"
    done
    echo "</gml:MultiSurface></veg:lod2Geometry></veg:SolitaryVegetationObject></core:cityObjectMember>"
}

{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<core:CityModel xmlns:core="http://www.opengis.net/citygml/2.0" xmlns:gml="http://www.opengis.net/gml"'
    echo ' xmlns:bldg="http://www.opengis.net/citygml/building/2.0" xmlns:gen="http://www.opengis.net/citygml/generics/2.0"'
    echo ' xmlns:app="http://www.opengis.net/citygml/appearance/2.0" xmlns:veg="http://www.opengis.net/citygml/vegetation/2.0"'
    echo ' xmlns:dem="http://www.opengis.net/citygml/relief/2.0">'
    echo "<gml:name>Demo Town north</gml:name>"
    echo "<gml:boundedBy><gml:Envelope srsName=\"urn:ogc:def:crs,crs:EPSG::32632,crs:EPSG::5783\" srsDimension=\"3\">"
    echo "<gml:lowerCorner>$((X0 - 10)) $((Y0 - 10)) 0</gml:lowerCorner><gml:upperCorner>$((X0 + 110)) $((Y0 + 85)) 20</gml:upperCorner>"
    echo "</gml:Envelope></gml:boundedBy>"
    echo "<core:cityObjectMember><dem:ReliefFeature gml:id=\"ground\"><dem:lod>2</dem:lod><dem:reliefComponent>"
    echo "<dem:TINRelief gml:id=\"ground_tin\"><dem:lod>2</dem:lod><dem:tin><gml:TriangulatedSurface><gml:trianglePatches>"
    a="$((X0 - 10)) $((Y0 - 10)) 0" b="$((X0 + 110)) $((Y0 - 10)) 0" c="$((X0 + 110)) $((Y0 + 85)) 2" d="$((X0 - 10)) $((Y0 + 85)) 1"
    for t in "$a $b $c" "$a $c $d"; do
        echo "<gml:Triangle><gml:exterior><gml:LinearRing><gml:posList srsDimension=\"3\">$(poslist $t)</gml:posList>"
        echo "</gml:LinearRing></gml:exterior></gml:Triangle>"
    done
    echo "</gml:trianglePatches></gml:TriangulatedSurface></dem:tin></dem:TINRelief></dem:reliefComponent></dem:ReliefFeature></core:cityObjectMember>"
    n=0
    for row in 0 1 2; do
        for column in 0 1 2 3; do
            house $n $column $row
            n=$((n + 1))
        done
    done
    tree 0 $((X0 + 105)) $((Y0 + 5))
    tree 1 $((X0 + 105)) $((Y0 + 30))
    tree 2 $((X0 + 105)) $((Y0 + 55))
    echo '</core:CityModel>'
} > "$OUT"
