#pragma once

#include <QString>
#include <vector>

namespace tqm {

// What is known of a calibration's sources of doubt before it starts. The reference's expanded
// uncertainty and the coverage factor its certificate states; the module's resolution; the
// bath's stability (how far its temperature wanders during a reading) and uniformity (how far
// two places in it differ), each entered as the half-width of the band it stays within.
struct UncertaintyInputs {
    double referenceU = 0;  // degrees, expanded, as the reference's certificate states it
    double referenceK = 2;
    double resolutionC = 0.1;  // the module's step: one tenth of a degree
    double bathStabilityC = 0;
    double bathUniformityC = 0;
};

// One line of an uncertainty budget: what was entered or measured, the divisor that turns it
// into a standard uncertainty, and that standard uncertainty (all in degrees).
struct UncertaintyComponent {
    QString key;   // "reference", "resolution", "repeatability", "bath-stability", ...
    QString name;  // in English, for the certificate
    QString distribution;
    double value = 0;
    double divisor = 1;
    double standard = 0;
};

struct UncertaintyBudget {
    std::vector<UncertaintyComponent> components;
    double combined = 0;  // root sum of squares of the standard uncertainties
    double k = 2;
    double expanded = 0;  // k × combined
};

// The budget of one result, the mean of a stable window of `readingsTenths`:
//   reference      U_ref / k_ref                         (normal, as its certificate states)
//   resolution     0.1 °C / √12                          (rectangular, full width one step)
//   repeatability  s / √n of the window                  (normal, s the sample deviation)
//   bath stability and uniformity  a / √3                (rectangular, a the half-width)
// Every source is independent of the others, so they combine by root sum of squares; the
// expanded uncertainty takes k = 2 (about 95 % for a normal distribution).
UncertaintyBudget Uncertainty(const UncertaintyInputs& in, const std::vector<int>& readingsTenths);

// The sample standard deviation (n - 1) of readings in tenths, in degrees; 0 below two.
double SampleDeviationC(const std::vector<int>& readingsTenths);

}  // namespace tqm
