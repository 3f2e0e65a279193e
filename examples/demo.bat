[Demo-Messreihe auf dem simulierten Labor (mit demo_calibr.dat als calibr.dat und
 FPK_LAB=demo_lab.ini): OH + Toluol in Helium bei 100 mbar, NO2 als Scavenger;
 drei Toluol- und zwei NO2-Konzentrationen, je eine Messung von 20 Sweeps.]
Inert He  OHq H2O  Reakt Toluol 1  Scav NO2 0.01
SollSumflow 1300  SollpZelle 100  SollTrohr 300
[das Bad auf Raumtemperatur halten, ohne zu warten]
EinstTbad 293 0
SollcOHq 200  SollBlEnergie 2
SollSweeps 20  SollblFrequ 1  SolltEnd 0.8192
SollcScav 0
SollcReakt 2   EinstKonz Messung SaveMeas
SollcReakt 6   EinstKonz Messung SaveMeas
SollcReakt 15  EinstKonz Messung SaveMeas
SollcScav 500
SollcReakt 2   EinstKonz Messung SaveMeas
SollcReakt 6   EinstKonz Messung SaveMeas
SollcReakt 15  EinstKonz Messung SaveMeas
N2off
Ende
