#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "character/mesh/LimbMeshRules.h"

// The tables of one limb pass: the rule meshes found among the drawables,
// their vertices at the start of the call, the channel values and the two
// feet. Points are in the rules' pixel space (y grows downwards).
namespace kw::mesh {

struct Point {
  double x = 0, y = 0;
};

double ratio(double a, double b);
double clamp01(double v);
double smoothstep(double v);
Point rotate(Point p, Point c, double angle);
double radians(double degrees);

struct Foot {
  std::string name;
  std::vector<Point> points;
  double ankleX = 0, ankleY = 0, topY = 0, soleY = 0, shoeX = 0, kneeY = 0;
};

class LimbFrame {
 public:
  LimbFrame(const KWLimbMeshRules& rules, KWFaceMesh* meshes, std::size_t count, const KWLimbChannel* channels,
            std::size_t channelCount);

  const KWLimbMeshRules& rules;
  std::map<std::string, double> channels;

  // Whether every text parameter that names a channel finds a finite value.
  bool channelsPresent(const std::vector<LimbOperation>& ops) const;
  // Whether the rules and meshes hold everything `ops` need (rings, ranges
  // and indices inside their meshes, constants, arm records), so that a pass
  // that starts can never read or write outside a mesh.
  bool canRun(const std::vector<LimbOperation>& ops) const;
  void run(const std::vector<LimbOperation>& ops);
  // Sets `changed` on every rule mesh that differs from its snapshot.
  void markChanged();

  // Vertices of a rule mesh as points, and writing one back.
  std::vector<Point> points(const std::string& mesh) const;
  void set(const std::string& mesh, std::size_t i, Point p);
  void setAll(const std::string& mesh, const std::vector<Point>& points);
  Point snapshotPoint(const std::string& mesh, std::size_t i) const;
  const std::vector<std::string>& order() const { return order_; }

  const std::vector<std::int32_t>& ring(const char* name) const { return rules.rings.at(name); }
  bool inRing(const char* name, std::size_t i) const;
  double constant(const char* name) const { return rules.constants.at(name); }
  double shirtConstant(const char* name) const { return rules.shirtConstants.at(name); }
  // The value of the channel that the operation's text parameter names.
  double channel(const LimbOperation& op, const char* key) const { return channels.at(op.text.at(key)); }

  Point mean(const std::vector<Point>& points, const char* ring) const;
  Point collarPoint() const { return points(rules.shirt)[static_cast<std::size_t>(rules.collar)]; }

  Foot feet[2];
  double ground = 0, centreX = 0;

 private:
  bool operationCanRun(const LimbOperation& op) const;
  bool feetCanBeBuilt() const;
  bool armCanRun(const std::string& side, bool withElbowAndWrist) const;
  bool hasMesh(const std::string& name) const { return table_.count(name) != 0; }
  bool ringWithin(const char* name, const std::string& mesh) const;
  bool rangeWithin(const char* name, const std::string& mesh) const;
  void buildFeet();

  void plant(const LimbOperation& op);
  void move(const LimbOperation& op);
  void sink(const LimbOperation& op);
  void tiptoe(const LimbOperation& op);
  void leg(const LimbOperation& op);
  void shoe(const LimbOperation& op);
  void swing(const LimbOperation& op);
  void squash(const LimbOperation& op);
  void toeStep(const LimbOperation& op);
  void groundSoles(const LimbOperation& op);
  void arm(const LimbOperation& op);
  void shoulder(const LimbOperation& op);
  void collar(const LimbOperation& op);
  void restoreSoles(const Foot& foot);
  const Foot* footOf(const std::string& mesh) const;

  std::map<std::string, KWFaceMesh*> table_;
  std::vector<std::string> order_;
  std::map<std::string, std::vector<float>> snapshot_;
};

}  // namespace kw::mesh
