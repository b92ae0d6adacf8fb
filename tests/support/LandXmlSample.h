#pragma once
// A LandXML file of the kind road-design tools export, written by hand so that it uses every
// element the import reads: units in US survey feet with body sizes in inches, a coordinate
// system, nested CgPoints, a TIN surface with a point given by reference and a hidden face,
// four alignments (lines, a clothoid spiral, curves by centre and by PI, an irregular line),
// two roadways over three of them, nested parcels, a pipe network of three structures and two
// pipes. Coordinates are "northing easting elevation" as the format writes them.
//
// Known geometry: "CL-Main" runs east from E 1000000, N 200000 for 300 ft, then a spiral of
// 100 ft from a straight tangent to radius 500 ft turning left (its midpoint lies at
// E 1000349.99687509, N 200000.416648066, from the Fresnel integrals), then 100 ft of the
// 500 ft curve. "CL-Ramp" bends right about E 1000200, N 200200 (given by its PI only).

#include <string>

namespace ymrtest {

inline std::string landXmlSample()
{
    return R"xml(<?xml version="1.0" encoding="UTF-8"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" date="2024-03-01" time="10:00:00" version="1.2" language="English" readOnly="false">
  <Units>
    <Imperial areaUnit="squareFoot" linearUnit="USSurveyFoot" volumeUnit="cubicYard" temperatureUnit="fahrenheit" pressureUnit="inchHG" diameterUnit="inch" angularUnit="decimal degrees" directionUnit="decimal degrees"/>
  </Units>
  <CoordinateSystem epsgCode="2263" name="NAD83 / New York Long Island (ftUS)" horizontalDatum="NAD83" verticalDatum="NAVD88"/>
  <Project name="Harbor Road"/>
  <Application name="Design suite" manufacturer="Example" version="12.0">
    <Author createdBy="designer"/>
  </Application>
  <!-- control points -->
  <CgPoints>
    <CgPoint name="BM1" code="BENCH">200100.000 1000100.000 52.000</CgPoint>
    <CgPoints name="control">
      <CgPoint name="PC1">200000.000 1000300.000</CgPoint>
    </CgPoints>
  </CgPoints>
  <Surfaces>
    <Surface name="Existing Ground" desc="Survey 2024">
      <SourceData><Breaklines/></SourceData>
      <Definition surfType="TIN" elevMax="55.0" elevMin="50.0">
        <Pnts>
          <P id="1">200000.000 1000000.000 50.000</P>
          <P id="2">200000.000 1000200.000 52.000</P>
          <P id="3">200200.000 1000200.000 55.000</P>
          <P id="4">200200.000 1000000.000 51.000</P>
          <P id="5" pntRef="BM1"/>
        </Pnts>
        <Faces>
          <F n="2 4 0">1 2 5</F>
          <F>2 3 5</F>
          <F>3 4 5</F>
          <F i="1">4 1 5</F>
        </Faces>
      </Definition>
    </Surface>
  </Surfaces>
  <Alignments name="Harbor Road alignments">
    <Alignment name="CL-Main" length="500.0" staStart="0.0" desc="Main road centre line">
      <CoordGeom>
        <Line staStart="0.0" length="300.0">
          <Start>200000.000 1000000.000</Start>
          <End pntRef="PC1"/>
        </Line>
        <Spiral length="100.0" radiusStart="INF" radiusEnd="500.0" rot="ccw" spiType="clothoid" staStart="300.0">
          <Start>200000.000 1000300.000</Start>
          <PI>200000.000 1000366.702</PI>
          <End>200003.331 1000399.900</End>
        </Spiral>
        <Curve rot="ccw" radius="500.0" staStart="400.0">
          <Start>200003.331 1000399.900</Start>
          <Center>200500.833 1000349.983</Center>
          <End>200023.165 1000497.743</End>
          <PI>200008.339 1000449.817</PI>
        </Curve>
      </CoordGeom>
      <Profile name="CL-Main profile">
        <ProfAlign name="FG"><PVI>0.0 50.0</PVI><PVI>500.0 54.0</PVI></ProfAlign>
      </Profile>
    </Alignment>
    <Alignment name="CL-Ramp" length="357.08" staStart="0.0" desc="Ramp">
      <CoordGeom>
        <Line><Start>200300.000 1000000.000</Start><End>200300.000 1000200.000</End></Line>
        <Curve rot="cw" radius="100.0">
          <Start>200300.000 1000200.000</Start>
          <End>200200.000 1000300.000</End>
          <PI>200300.000 1000300.000</PI>
        </Curve>
      </CoordGeom>
    </Alignment>
    <Alignment name="CL-Spur" length="152.0" staStart="0.0">
      <CoordGeom>
        <IrregularLine>
          <Start>200300.000 1000300.000</Start>
          <End>200450.000 1000335.000</End>
          <PntList2D>200350.000 1000320.000 200400.000 1000330.000</PntList2D>
        </IrregularLine>
      </CoordGeom>
    </Alignment>
    <Alignment name="CL-Unused" length="100.0" staStart="0.0" state="proposed">
      <CoordGeom>
        <Line><Start>200500.000 1000000.000</Start><End>200500.000 1000100.000</End></Line>
      </CoordGeom>
    </Alignment>
  </Alignments>
  <Roadways>
    <Roadway name="Harbor Road" alignmentRefs="CL-Main CL-Ramp" surfaceRefs="Existing Ground" desc="Main road"/>
    <Roadway name="Spur Road" alignmentRefs="CL-Spur CL-Main"/>
  </Roadways>
  <Parcels>
    <Parcel name="Block 7" area="20000.0">
      <Parcels>
        <Parcel name="Lot 7-1">
          <CoordGeom>
            <Line><Start>200000.000 1000000.000</Start><End>200000.000 1000100.000</End></Line>
            <Line><Start>200000.000 1000100.000</Start><End>200100.000 1000100.000</End></Line>
            <Line><Start>200100.000 1000100.000</Start><End>200100.000 1000000.000</End></Line>
            <Line><Start>200100.000 1000000.000</Start><End>200000.000 1000000.000</End></Line>
          </CoordGeom>
        </Parcel>
        <Parcel name="Lot 7-2">
          <CoordGeom>
            <Line><Start>200000.000 1000100.000</Start><End>200000.000 1000200.000</End></Line>
            <Line><Start>200000.000 1000200.000</Start><End>200100.000 1000200.000</End></Line>
            <Curve rot="ccw" radius="50.0">
              <Start>200100.000 1000200.000</Start>
              <Center>200100.000 1000150.000</Center>
              <End>200100.000 1000100.000</End>
            </Curve>
            <Line><Start>200100.000 1000100.000</Start><End>200000.000 1000100.000</End></Line>
          </CoordGeom>
        </Parcel>
      </Parcels>
    </Parcel>
    <Parcel name="Park" state="proposed">
      <CoordGeom>
        <IrregularLine>
          <Start>200200.000 1000000.000</Start>
          <End>200200.000 1000000.000</End>
          <PntList2D>200200.000 1000050.000 200250.000 1000050.000 200250.000 1000000.000</PntList2D>
        </IrregularLine>
      </CoordGeom>
    </Parcel>
  </Parcels>
  <PipeNetworks>
    <PipeNetwork name="Storm" pipeNetType="storm">
      <Structs>
        <Struct name="MH-1" desc="Manhole" elevRim="60.0" elevSump="52.0">
          <Center>200050.000 1000050.000</Center>
          <CircStruct diameter="48.0" thickness="6.0"/>
          <Invert elev="53.0" flowDir="out" refPipe="P-1"/>
        </Struct>
        <Struct name="MH-2" desc="Junction box" elevRim="58.0" elevSump="50.0">
          <Center>200050.000 1000250.000</Center>
          <RectStruct length="48.0" width="36.0"/>
          <Invert elev="52.5" flowDir="in" refPipe="P-1"/>
          <Invert elev="52.0" flowDir="out" refPipe="P-2"/>
        </Struct>
        <Struct name="OUT-1" elevRim="55.0" elevSump="49.0">
          <Center>200150.000 1000250.000</Center>
          <OutletStruct/>
        </Struct>
      </Structs>
      <Pipes>
        <Pipe name="P-1" refStart="MH-1" refEnd="MH-2" desc="15 inch RCP" slope="-0.0025">
          <CircPipe diameter="15.0" thickness="2.0"/>
        </Pipe>
        <Pipe name="P-2" refStart="MH-2" refEnd="OUT-1">
          <Channel height="24.0" widthBottom="18.0" widthTop="36.0"/>
        </Pipe>
      </Pipes>
    </PipeNetwork>
  </PipeNetworks>
</LandXML>
)xml";
}

} // namespace ymrtest
